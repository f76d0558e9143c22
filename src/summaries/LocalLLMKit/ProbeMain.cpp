// kavu-llm-probe MODEL: reads a GGUF model's metadata and vocabulary the way
// the application will, and exits 0 when that went well. llama.cpp may abort
// on a malformed file; here that ends only this process.
#include <ggml-backend.h>
#include <llama.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void quiet(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: kavu-llm-probe MODEL\n", stderr);
        return 2;
    }
    llama_log_set(quiet, nullptr);
    ggml_backend_load_all();
    llama_backend_init();

    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    params.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(argv[1], params);
    if (!model)
        return 1;
    const llama_vocab* vocab = llama_model_get_vocab(model);
    if (!vocab) {
        llama_model_free(model);
        return 1;
    }

    // What every request does with the vocabulary: format a chat, tokenize
    // it with its special tokens, and turn tokens back into text. The text
    // holds characters few vocabularies have whole, so that tokenizing falls
    // back to bytes: a SentencePiece vocabulary without byte tokens aborts
    // there.
    const char* const sample = "Hola, ¿qué tal? Ünïcode 会议 📅 \u00ff\x7f";
    const llama_chat_message chat[] = {{"system", "Sistema"}, {"user", sample}};
    std::vector<char> formatted(2048, '\0');
    const int32_t length = llama_chat_apply_template(llama_model_chat_template(model, nullptr), chat, 2, true,
                                                     formatted.data(), static_cast<int32_t>(formatted.size()));
    const std::string text = length > 0 && length < static_cast<int32_t>(formatted.size())
        ? std::string(formatted.data(), static_cast<size_t>(length))
        : std::string(sample);
    std::vector<llama_token> tokens(text.size() + 16);
    llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                   static_cast<int32_t>(tokens.size()), true, true);
    char piece[256];
    for (llama_token token = 0; token < llama_vocab_n_tokens(vocab); ++token)
        llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);

    llama_model_free(model);
    return 0;
}
