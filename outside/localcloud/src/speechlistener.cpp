/*
 * Turns a stream of 16-bit, 16 kHz audio into text events using PocketSphinx, or refuses to open
 * when built without it. Feed decodes the bytes and emits "recognizing" while speech lasts; the
 * first silence after it makes EndSentence emit "recognized" or "nomatch". An utterance is open in
 * the decoder between calls: the constructor starts the first and EndSentence the next. Events are
 * emitted from within Feed and Finish, and no lock guards the state.
 */
#include "speechlistener.h"

#include <chrono>
#include <cstring>
#include <vector>

#if KM_HAVE_POCKETSPHINX
#include <pocketsphinx.h>
#include <sys/stat.h>
#endif

namespace localcloud {

#if KM_HAVE_POCKETSPHINX

namespace {

const char* const kModelDir = "/usr/share/pocketsphinx/model/en-us";
constexpr auto kInterimEvery = std::chrono::milliseconds(300);

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class SphinxListener final : public SpeechListener {
public:
    SphinxListener(Emit emit, cmd_ln_t* config, ps_decoder_t* decoder)
        : m_emit(std::move(emit)), m_config(config), m_decoder(decoder)
    {
        ps_start_utt(m_decoder);
    }
    ~SphinxListener() override
    {
        // Nothing is emitted here, so an owner who wants the last sentence calls Finish first.
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }

    void Feed(const char* data, size_t bytes) override
    {
        // An odd byte waits for its partner in the next frame.
        m_pending.insert(m_pending.end(), data, data + bytes);
        // Two bytes make a sample: of 5 pending bytes, 4 are decoded as 2 samples and 1 stays.
        const size_t samples = m_pending.size() / 2;
        if (samples == 0)
            return;
        std::vector<int16> pcm(samples);
        std::memcpy(pcm.data(), m_pending.data(), samples * 2);
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(samples * 2));
        ps_process_raw(m_decoder, pcm.data(), samples, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        if (inSpeech) {
            m_speaking = true;
            const auto now = std::chrono::steady_clock::now();
            // The limit runs on the wall clock, not on audio time, and spares the decoder a
            // hypothesis per frame. Unchanged words are not sent again.
            if (now - m_lastInterim >= kInterimEvery) {
                m_lastInterim = now;
                const std::string words = Hypothesis();
                if (!words.empty() && words != m_interim) {
                    m_interim = words;
                    m_emit("recognizing", words);
                }
            }
        } else if (m_speaking) {
            EndSentence();
        }
    }

    void Finish() override
    {
        if (m_speaking)
            EndSentence();
    }

private:
    std::string Hypothesis()
    {
        int32 score = 0;
        const char* hyp = ps_get_hyp(m_decoder, &score);
        return hyp ? std::string(hyp) : std::string();
    }

    void EndSentence()
    {
        // The utterance is closed before the words are read, so that the decoder's final passes
        // count in the result.
        ps_end_utt(m_decoder);
        const std::string words = Hypothesis();
        m_speaking = false;
        // Cleared so that a next sentence beginning with the same words still gets its interim
        // event.
        m_interim.clear();
        m_emit(words.empty() ? "nomatch" : "recognized", words);
        ps_start_utt(m_decoder);
    }

    Emit m_emit;
    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
    std::vector<char> m_pending;
    bool m_speaking = false;
    std::string m_interim;
    std::chrono::steady_clock::time_point m_lastInterim{};
};

} // namespace

std::unique_ptr<SpeechListener> SpeechListener::Open(Emit emit, std::string* error)
{
    const std::string dir = kModelDir;
    const std::string hmm = dir + "/en-us", lm = dir + "/en-us.lm.bin", dict = dir + "/cmudict-en-us.dict";
    // The acoustic model is a directory, so its mdef file is what gets tested.
    if (!Exists(hmm + "/mdef") || !Exists(lm) || !Exists(dict)) {
        if (error)
            *error = "no English speech model installed (" + dir + ")";
        return nullptr;
    }
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                   dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config) {
        if (error)
            *error = "speech recogniser configuration refused";
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        // Until a listener exists nobody else frees the config; afterwards its destructor frees
        // both.
        cmd_ln_free_r(config);
        if (error)
            *error = "speech recogniser did not start";
        return nullptr;
    }
    return std::make_unique<SphinxListener>(std::move(emit), config, decoder);
}

#else

std::unique_ptr<SpeechListener> SpeechListener::Open(Emit, std::string* error)
{
    if (error)
        *error = "no speech recogniser in this build";
    return nullptr;
}

#endif

} // namespace localcloud
