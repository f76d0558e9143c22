// kavu-model-trial KIND PATH: loads a whisper model ("whisper") or a
// voice-activity model ("vad") and, for the latter, runs one second of
// detection. Exit 0 when the library took the file; any other end, a crash
// included, means the application must not load it.
#include <ggml-backend.h>
#include <whisper.h>

#include <cstring>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    ggml_backend_load_all();
    try {
        if (std::strcmp(argv[1], "whisper") == 0) {
            whisper_context_params params = whisper_context_default_params();
            params.use_gpu = false;
            whisper_context* context = whisper_init_from_file_with_params(argv[2], params);
            if (!context)
                return 1;
            whisper_free(context);
            return 0;
        }
        if (std::strcmp(argv[1], "vad") == 0) {
            whisper_vad_context_params params = whisper_vad_default_context_params();
            params.n_threads = 1;
            params.use_gpu = false;
            whisper_vad_context* context = whisper_vad_init_from_file_with_params(argv[2], params);
            if (!context)
                return 1;
            const std::vector<float> silence(16000, 0.0f);
            const bool ran = whisper_vad_detect_speech(context, silence.data(), int(silence.size()));
            whisper_vad_free(context);
            return ran ? 0 : 1;
        }
    } catch (const std::exception&) {
        return 1;
    }
    return 2;
}
