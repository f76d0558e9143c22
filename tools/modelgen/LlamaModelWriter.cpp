/*
 * Writes a random llama model as GGUF without holding all its weights in memory. The vocabulary is
 * built first because its real size sets the shape of the embedding and output tensors, then a
 * list of tensor plans is made. That list drives both the header and the data after it, so the two
 * passes must keep the same order. One seeded generator runs through all random tensors, so
 * changing one tensor's size or place changes the values of those that follow.
 */
#include "modelgen/LlamaModelWriter.h"

#include "modelgen/ByteVocabulary.h"

#include <gguf.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace kavu::modelgen {

// The doubled backslashes leave \n for the template engine to interpret, instead of a raw line
// break inside its string literals.
const char* const kChatMlTemplate =
    "{% for message in messages %}"
    "{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>' + '\\n'}}"
    "{% endfor %}"
    "{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

namespace {

// Token type numbers as GGUF stores them.
constexpr int32_t kNormal = 1;
constexpr int32_t kControl = 3;
constexpr int32_t kUnused = 5;

// Merges of byte symbols ("Ġ" is a space). Not needed to cover any text,
// but they make the merge path of the tokenizer run.
constexpr std::pair<const char*, const char*> kMerges[] = {
    {"Ġ", "t"}, {"h", "e"}, {"Ġt", "he"}, {"i", "n"}, {"e", "r"}, {"o", "n"},
    {"Ġ", "a"}, {"Ġ", "d"}, {"Ġd", "e"},  {"q", "u"}, {"e", "s"}, {"Ġ", "l"},
    {"Ġl", "a"}, {"Ġ", "s"}, {"e", "n"}, {"Ġ", "e"}, {"Ġe", "n"}, {"o", "r"},
};

constexpr const char* kEndOfText = "<|endoftext|>";
// These two markers must be spelled as in kChatMlTemplate, or the rendered chat would not contain
// the control tokens.
constexpr const char* kImStart = "<|im_start|>";
constexpr const char* kImEnd = "<|im_end|>";

// A token's id is its index in tokens, and types runs parallel to it, so the two must grow
// together. endOfText and imEnd are such ids.
struct Vocabulary {
    std::vector<std::string> tokens;
    std::vector<int32_t> types;
    std::vector<std::string> merges;
    int32_t endOfText = 0;
    int32_t imEnd = 0;
};

// The built-in part is 256 bytes, 18 merged tokens and 3 specials, 277 in all, with endOfText at
// 274 and imEnd at 276. A padTo of 280 adds three unused tokens; 277 or less, negative included,
// adds none.
Vocabulary vocabulary(int32_t padTo)
{
    Vocabulary v;
    for (uint8_t byte : byteTokenOrder()) {
        v.tokens.push_back(byteAsBpeSymbol(byte));
        v.types.push_back(kNormal);
    }
    for (const auto& [left, right] : kMerges) {
        // The space separates the two halves. It can't be mistaken for text, because a space byte
        // is written "Ġ". The joined form is added as a token too, since a merge needs its result
        // in the vocabulary, and later merges such as "Ġt" + "he" build on earlier results.
        v.merges.push_back(std::string(left) + " " + right);
        v.tokens.push_back(std::string(left) + right);
        v.types.push_back(kNormal);
    }
    auto addSpecial = [&v](const char* text) {
        v.tokens.emplace_back(text);
        v.types.push_back(kControl);
        return static_cast<int32_t>(v.tokens.size() - 1);
    };
    v.endOfText = addSpecial(kEndOfText);
    addSpecial(kImStart);
    v.imEnd = addSpecial(kImEnd);
    for (int32_t i = 0; static_cast<int32_t>(v.tokens.size()) < padTo; ++i) {
        v.tokens.push_back("<|unused_" + std::to_string(i) + "|>");
        v.types.push_back(kUnused);
    }
    return v;
}

void setStrings(gguf_context* ctx, const char* key, const std::vector<std::string>& values)
{
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const std::string& s : values)
        pointers.push_back(s.c_str());
    gguf_set_arr_str(ctx, key, pointers.data(), pointers.size());
}

// These are numbers for general.file_type, a separate numbering from ggml_type: Q8_0 is 7 here but
// 8 there.
uint32_t fileType(WeightType type)
{
    switch (type) {
    case WeightType::F32: return 0;
    case WeightType::F16: return 1;
    case WeightType::Q8_0: return 7;
    }
    return 0;
}

// Dimension 0 is the input width, which is also the row length, and dimension 1 the output width.
// With the default spec a head is 64 / 4 = 16 wide and the two key/value heads make 32, so attn_k
// and attn_v are 64 by 32. The list has 9 tensors per layer and 3 more, 21 for two layers.
std::vector<TensorPlan> tensorPlans(const LlamaModelSpec& s, int64_t nVocab)
{
    const ggml_type w = ggmlType(s.weights);
    const int64_t headDim = s.nEmbd / s.nHead;
    const int64_t kvWidth = headDim * s.nHeadKv;
    auto matrix = [&](std::string name, int64_t in, int64_t out) {
        return TensorPlan{std::move(name), {in, out}, w, TensorPlan::Fill::Random, RandomWeights::scaleForFanIn(in)};
    };
    // Norm weights stay F32 whatever type is chosen for the matrices, and ones leave the
    // normalized values unscaled.
    auto norm = [&](std::string name) {
        return TensorPlan{std::move(name), {s.nEmbd}, GGML_TYPE_F32, TensorPlan::Fill::Ones, 0.0f};
    };

    std::vector<TensorPlan> plans;
    // Embedding rows are looked up by token id, not summed over, so they use scale 1 instead of
    // the fan-in scale.
    plans.push_back({"token_embd.weight", {s.nEmbd, nVocab}, w, TensorPlan::Fill::Random, 1.0f});
    for (int i = 0; i < s.nLayer; ++i) {
        const std::string p = "blk." + std::to_string(i) + ".";
        plans.push_back(norm(p + "attn_norm.weight"));
        plans.push_back(matrix(p + "attn_q.weight", s.nEmbd, s.nEmbd));
        plans.push_back(matrix(p + "attn_k.weight", s.nEmbd, kvWidth));
        plans.push_back(matrix(p + "attn_v.weight", s.nEmbd, kvWidth));
        plans.push_back(matrix(p + "attn_output.weight", s.nEmbd, s.nEmbd));
        plans.push_back(norm(p + "ffn_norm.weight"));
        plans.push_back(matrix(p + "ffn_gate.weight", s.nEmbd, s.nFf));
        plans.push_back(matrix(p + "ffn_up.weight", s.nEmbd, s.nFf));
        plans.push_back(matrix(p + "ffn_down.weight", s.nFf, s.nEmbd));
    }
    plans.push_back(norm("output_norm.weight"));
    plans.push_back(matrix("output.weight", s.nEmbd, nVocab));
    return plans;
}

using GgufContext = std::unique_ptr<gguf_context, decltype(&gguf_free)>;
using GgmlContext = std::unique_ptr<ggml_context, decltype(&ggml_free)>;
using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

} // namespace

LlamaModelSpec LlamaModelSpec::tiny()
{
    return {};
}

LlamaModelSpec LlamaModelSpec::oneBillion()
{
    LlamaModelSpec s;
    s.nEmbd = 2048;
    s.nLayer = 16;
    s.nHead = 32;
    s.nHeadKv = 8;
    s.nFf = 8192;
    s.nCtx = 4096;
    s.nVocab = 32000;
    s.weights = WeightType::Q8_0;
    return s;
}

int32_t llamaBaseVocabularySize()
{
    return static_cast<int32_t>(vocabulary(0).tokens.size());
}

std::expected<void, std::string> writeLlamaModel(const std::filesystem::path& path, const LlamaModelSpec& spec)
{
    // The head counts are tested for being positive first, which keeps the remainders from
    // dividing by zero.
    if (spec.nHead <= 0 || spec.nHeadKv <= 0 || spec.nEmbd % spec.nHead != 0 || spec.nHead % spec.nHeadKv != 0)
        return std::unexpected(std::string("width must divide by the head count, and heads by key/value heads"));
    // Q8_0 packs 32 values into a block and a row must be whole blocks. nEmbd and nFf are the only
    // row lengths in the plans.
    if (spec.weights == WeightType::Q8_0 && (spec.nEmbd % 32 != 0 || spec.nFf % 32 != 0))
        return std::unexpected(std::string("Q8_0 needs widths that are multiples of 32"));

    const Vocabulary vocab = vocabulary(spec.nVocab);
    // Counted from the list, not taken from spec.nVocab, which may be smaller: 0 still gives 277.
    // The header and the tensor shapes must both use this number.
    const int64_t nVocab = static_cast<int64_t>(vocab.tokens.size());

    GgufContext gguf(gguf_init_empty(), &gguf_free);
    gguf_context* g = gguf.get();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "Kavu random llama");
    gguf_set_val_u32(g, "general.file_type", fileType(spec.weights));
    gguf_set_val_u32(g, "llama.vocab_size", static_cast<uint32_t>(nVocab));
    gguf_set_val_u32(g, "llama.context_length", static_cast<uint32_t>(spec.nCtx));
    gguf_set_val_u32(g, "llama.embedding_length", static_cast<uint32_t>(spec.nEmbd));
    gguf_set_val_u32(g, "llama.block_count", static_cast<uint32_t>(spec.nLayer));
    gguf_set_val_u32(g, "llama.feed_forward_length", static_cast<uint32_t>(spec.nFf));
    gguf_set_val_u32(g, "llama.attention.head_count", static_cast<uint32_t>(spec.nHead));
    gguf_set_val_u32(g, "llama.attention.head_count_kv", static_cast<uint32_t>(spec.nHeadKv));
    gguf_set_val_u32(g, "llama.rope.dimension_count", static_cast<uint32_t>(spec.nEmbd / spec.nHead));
    gguf_set_val_f32(g, "llama.rope.freq_base", 10000.0f);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);

    gguf_set_val_str(g, "tokenizer.ggml.model", spec.tokenizerModel.c_str());
    gguf_set_val_str(g, "tokenizer.ggml.pre", "default");
    setStrings(g, "tokenizer.ggml.tokens", vocab.tokens);
    // A copy, so that tokenTypeCount can cut or lengthen the stored list without touching the
    // vocabulary: 10 keeps the first ten types, and a count above the token count fills up with
    // kNormal.
    std::vector<int32_t> types = vocab.types;
    if (spec.tokenTypeCount >= 0)
        types.resize(static_cast<size_t>(spec.tokenTypeCount), kNormal);
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    setStrings(g, "tokenizer.ggml.merges", vocab.merges);
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", static_cast<uint32_t>(vocab.endOfText));
    // The end token is the one that closes a chat turn in the template, so generation stops when a
    // turn ends.
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", static_cast<uint32_t>(vocab.imEnd));
    gguf_set_val_u32(g, "tokenizer.ggml.padding_token_id", static_cast<uint32_t>(vocab.endOfText));
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", false);
    if (spec.withChatTemplate)
        gguf_set_val_str(g, "tokenizer.chat_template", kChatMlTemplate);

    const std::vector<TensorPlan> plans = tensorPlans(spec, nVocab);
    // Descriptions only: the data is generated while writing.
    ggml_init_params params{ggml_tensor_overhead() * (plans.size() + 1), nullptr, true};
    GgmlContext ggml(ggml_init(params), &ggml_free);
    // Offsets are assigned in the order tensors are added, so index i in the GGUF context is
    // plans[i], which the write loop relies on. The name is set before adding because the context
    // identifies tensors by it.
    for (const TensorPlan& plan : plans) {
        ggml_tensor* t = ggml_new_tensor(ggml.get(), plan.type, static_cast<int>(plan.ne.size()), plan.ne.data());
        ggml_set_name(t, plan.name.c_str());
        gguf_add_tensor(g, t);
    }

    File file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return std::unexpected("cannot create " + path.string());
    std::FILE* f = file.get();
    bool ok = gguf_write_to_file_ptr(g, f, /*only_meta=*/true);

    RandomWeights random(spec.seed);
    const size_t dataStart = gguf_get_meta_size(g); // includes the padding before the data
    static const std::vector<char> zeros(GGUF_DEFAULT_ALIGNMENT * 8, 0);
    for (size_t i = 0; ok && i < plans.size(); ++i) {
        // Pad up to where the header says this tensor starts.
        const long target = static_cast<long>(dataStart + gguf_get_tensor_offset(g, static_cast<int64_t>(i)));
        // Checks the position against the header: being past the target means too much was written
        // before, and a gap larger than the zero buffer means too little. With 277 tokens, width
        // 64 and Q8_0, token_embd takes 277 * 68 = 18836 bytes, and the next tensor starts at
        // 18848, so 12 zeros go between.
        const long here = std::ftell(f);
        if (here < 0 || here > target || static_cast<size_t>(target - here) > zeros.size()) {
            ok = false;
            break;
        }
        ok = std::fwrite(zeros.data(), 1, static_cast<size_t>(target - here), f) == static_cast<size_t>(target - here)
            && writeTensorData(f, plans[i], random);
    }
    if (!ok || std::fflush(f) != 0)
        return std::unexpected("cannot write " + path.string());
    // Closed by hand because buffered data can still fail to reach the disk here, and the deleter
    // would drop that result. release() keeps the deleter from closing it a second time.
    if (std::fclose(file.release()) != 0)
        return std::unexpected("cannot write " + path.string());
    return {};
}

} // namespace kavu::modelgen
