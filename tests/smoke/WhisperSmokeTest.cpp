// The packaged whisper.cpp loads and runs a model our generator wrote.
#include "smoke/LibrarySetup.h"

#include "modelgen/WhisperModelWriter.h"

#include <gtest/gtest.h>
#include <whisper.h>

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace kavu::modelgen;

namespace {

using WhisperContext = std::unique_ptr<whisper_context, decltype(&whisper_free)>;

// Returns an empty pointer when whisper.cpp rejects the file. The pointer owns the context and
// frees it.
WhisperContext load(const std::filesystem::path& path)
{
    kavu::test::loadBackendsOnce();
    whisper_context_params params = whisper_context_default_params();
    // Keeps the run on the CPU, so results do not depend on the machine's graphics hardware.
    params.use_gpu = false;
    return WhisperContext(whisper_init_from_file_with_params(path.c_str(), params), &whisper_free);
}

// Two seconds of a chord with a slow tremolo: enough signal for the
// spectrogram, no file needed.
std::vector<float> generatedAudio(double seconds)
{
    // At whisper's 16000 samples per second, two seconds give 32000 samples.
    std::vector<float> pcm(static_cast<size_t>(seconds * WHISPER_SAMPLE_RATE));
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / WHISPER_SAMPLE_RATE;
        const double tone = std::sin(2 * std::numbers::pi * 220 * t) + 0.5 * std::sin(2 * std::numbers::pi * 330 * t);
        // The two sines together stay within 1.5 and the tremolo factor within 0.2 to 1.0, so
        // samples stay within 0.45 and do not clip.
        pcm[i] = static_cast<float>(0.3 * tone * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
    return pcm;
}

// Reads the whole file in binary mode. A missing file makes file_size throw, which fails the
// calling test.
std::string readFile(const std::filesystem::path& path)
{
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The log callback is set once per suite, while every test writes its models into a temporary
// folder of its own.
class WhisperSmokeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { whisper_log_set(kavu::test::warningsOnly, nullptr); }

    // The name lets one test keep several models side by side. A failed write is recorded as a
    // test failure, but the path is returned all the same.
    std::filesystem::path write(const WhisperModelSpec& spec, const char* name = "model.bin")
    {
        const std::filesystem::path path = std::filesystem::path(m_dir.path().toStdString()) / name;
        auto written = writeWhisperModel(path, spec);
        EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(WhisperSmokeTest, LoadedModelReportsTheShapesItWasWrittenWith)
{
    WhisperModelSpec spec = WhisperModelSpec::tiny();
    // These two values are set here so that the checks below can compare the loaded model with
    // plain numbers as well as with the spec.
    spec.nAudioLayer = 2;
    spec.nTextHead = 4;
    auto ctx = load(write(spec));
    ASSERT_TRUE(ctx);

    EXPECT_EQ(whisper_model_n_vocab(ctx.get()), spec.nVocab);
    EXPECT_EQ(whisper_model_n_audio_ctx(ctx.get()), spec.nAudioCtx);
    EXPECT_EQ(whisper_model_n_audio_state(ctx.get()), spec.nAudioState);
    EXPECT_EQ(whisper_model_n_audio_head(ctx.get()), spec.nAudioHead);
    EXPECT_EQ(whisper_model_n_audio_layer(ctx.get()), 2);
    EXPECT_EQ(whisper_model_n_text_ctx(ctx.get()), spec.nTextCtx);
    EXPECT_EQ(whisper_model_n_text_state(ctx.get()), spec.nTextState);
    EXPECT_EQ(whisper_model_n_text_head(ctx.get()), 4);
    EXPECT_EQ(whisper_model_n_text_layer(ctx.get()), spec.nTextLayer);
    EXPECT_EQ(whisper_model_n_mels(ctx.get()), spec.nMels);
    EXPECT_FALSE(whisper_is_multilingual(ctx.get()));
    // English-only layout: end of text right after the 50256 text tokens.
    EXPECT_EQ(whisper_token_eot(ctx.get()), 50256);
}

TEST_F(WhisperSmokeTest, ByteTokensSpellAnyUtf8Text)
{
    auto ctx = load(write(WhisperModelSpec::tiny()));
    ASSERT_TRUE(ctx);

    for (const std::string text : {"hello world", "¿Qué tal, Begoña?", "会议 📅 ok", " leading space\n"}) {
        std::vector<whisper_token> tokens(text.size() + 8);
        // The result is negative when the buffer is too small, so the check for a positive count
        // covers that as well as an empty result.
        const int n = whisper_tokenize(ctx.get(), text.c_str(), tokens.data(), static_cast<int>(tokens.size()));
        ASSERT_GT(n, 0) << text;
        // One token may hold only some of the bytes of a character, so the comparison is made on
        // the joined string and not token by token.
        std::string spelled;
        for (int i = 0; i < n; ++i)
            spelled += whisper_token_to_str(ctx.get(), tokens[i]);
        EXPECT_EQ(spelled, text);
    }
}

struct TranscribeCase {
    const char* label;
    WeightType weights;
    // Decides the language layout too: sizes above 51864 make the model multilingual.
    int32_t vocab;
    // With "auto" whisper detects the language from the audio before it transcribes.
    const char* language;
};

// Adds the case parameter to the fixture while keeping its write() helper and suite set-up.
class WhisperTranscribeTest : public WhisperSmokeTest, public ::testing::WithParamInterface<TranscribeCase> {};

TEST_P(WhisperTranscribeTest, FullRunOnGeneratedAudioGivesSaneSegments)
{
    WhisperModelSpec spec = WhisperModelSpec::tiny();
    spec.weights = GetParam().weights;
    spec.nVocab = GetParam().vocab;
    auto ctx = load(write(spec));
    ASSERT_TRUE(ctx);
    EXPECT_EQ(whisper_is_multilingual(ctx.get()) != 0, spec.nVocab > 51864);

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    // Only the pointer is stored, so the string must outlive the call to whisper_full. The cases
    // use string literals, which do.
    params.language = GetParam().language;
    params.print_progress = false;
    // Random weights fail every quality threshold, so all temperature
    // fallbacks run; one decoder each keeps that to a second.
    params.greedy.best_of = 1;
    const std::vector<float> pcm = generatedAudio(2.0);
    ASSERT_EQ(whisper_full(ctx.get(), params, pcm.data(), static_cast<int>(pcm.size())), 0);

    const int segments = whisper_full_n_segments(ctx.get());
    ASSERT_GE(segments, 1);
    // Carries the end of the previous segment, so segments must come in time order and may touch
    // but not overlap.
    int64_t previousEnd = 0;
    for (int s = 0; s < segments; ++s) {
        const int64_t t0 = whisper_full_get_segment_t0(ctx.get(), s);
        const int64_t t1 = whisper_full_get_segment_t1(ctx.get(), s);
        EXPECT_GE(t0, previousEnd);
        EXPECT_LE(t0, t1);
        previousEnd = t1;
        // The words come from random weights and mean nothing, so only the structure is checked:
        // text present, token ids inside the vocabulary, probabilities between 0 and 1.
        ASSERT_NE(whisper_full_get_segment_text(ctx.get(), s), nullptr);
        const int tokens = whisper_full_n_tokens(ctx.get(), s);
        EXPECT_GE(tokens, 1);
        for (int k = 0; k < tokens; ++k) {
            const whisper_token_data data = whisper_full_get_token_data(ctx.get(), s, k);
            EXPECT_GE(data.id, 0);
            EXPECT_LT(data.id, whisper_n_vocab(ctx.get()));
            EXPECT_GE(data.p, 0.0f);
            EXPECT_LE(data.p, 1.0f);
        }
    }
    // Holds for the detected language as well as for a fixed one: the id must lie in whisper's own
    // language table.
    const int lang = whisper_full_lang_id(ctx.get());
    EXPECT_GE(lang, 0);
    EXPECT_LE(lang, whisper_lang_max_id());
}

// The labels end up in the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Models, WhisperTranscribeTest,
                         ::testing::Values(TranscribeCase{"EnglishF32", WeightType::F32, 51864, "en"},
                                           TranscribeCase{"MultilingualF16AutoLanguage", WeightType::F16, 51865, "auto"},
                                           TranscribeCase{"EnglishQ8", WeightType::Q8_0, 51864, "en"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WhisperSmokeTest, FilesThatAreNotModelsGiveNoContext)
{
    const std::filesystem::path model = write(WhisperModelSpec::tiny());
    // The valid model's bytes are the raw material for the damaged files below, so each of those
    // differs from a loadable file in one known way.
    const std::string bytes = readFile(model);
    const size_t size = bytes.size();

    const std::filesystem::path dir = model.parent_path();
    // The content is an owned string because it may hold zero bytes. For the same reason the GGUF
    // header below is built with an explicit length of 8. The last case adds 18, the length of
    // "encoder.conv1.bias", so the file ends right after that name.
    struct Case {
        const char* name;
        std::string content;
    };
    // Not listed: a model cut before its first tensor. The loader ignores
    // short reads there, takes it for an "empty model" and the state set-up
    // then aborts the process; callers check the size before loading.
    const Case cases[] = {
        {"empty.bin", ""},
        {"text.bin", "this is not a model\n"},
        {"wrong-magic.bin", "GGUF" + bytes.substr(4)},
        {"gguf.bin", std::string("GGUF\x03\0\0\0", 8) + std::string(64, '\0')},
        {"cut-in-tensors.bin", bytes.substr(0, size / 2)},
        {"cut-after-a-tensor-name.bin", bytes.substr(0, bytes.find("encoder.conv1.bias") + 18)},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // load() opens it.
        std::ofstream(dir / c.name, std::ios::binary).write(c.content.data(), static_cast<std::streamsize>(c.content.size()));
        EXPECT_FALSE(load(dir / c.name)) << c.name;
    }
    EXPECT_FALSE(load(dir / "missing.bin"));
}

TEST_F(WhisperSmokeTest, GeneratorRefusesAVocabularyWithoutTheSpecialTokens)
{
    WhisperModelSpec spec = WhisperModelSpec::tiny();
    // Far fewer than the 50256 text tokens of the English layout, so there is no place for the
    // special tokens that follow them.
    spec.nVocab = 1000;
    const auto path = std::filesystem::path(m_dir.path().toStdString()) / "small.bin";
    EXPECT_FALSE(writeWhisperModel(path, spec).has_value());
}

TEST_F(WhisperSmokeTest, SameSeedWritesTheSameFile)
{
    WhisperModelSpec spec = WhisperModelSpec::tiny();
    const std::string first = readFile(write(spec, "a.bin"));
    const std::string again = readFile(write(spec, "b.bin"));
    // The seed changes only the generated values and not the layout, so the third file must differ
    // in content and match in size.
    spec.seed = 2;
    const std::string other = readFile(write(spec, "c.bin"));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first.size(), other.size());
}

} // namespace
