#include "Kits/Trak/Vision/Module/TrakTextReader.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace
{
// UTF-16 code units of one UTF-8 sequence starting at `s` (its length in `bytes`).
int Utf16Units(const char* s, int& bytes)
{
    const uint8_t c = uint8_t(s[0]);
    bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return bytes == 4 ? 2 : 1;
}

// An OpenMP runtime loaded with the program takes its thread limit before
// the player can set one, and the reader's loops ask for four threads
// each. A limit of one thread that the environment names now, and the
// runtime did not take, keeps this thread's parallel regions on itself.
void KeepTheEnvironmentsThreadLimit()
{
    thread_local bool kept = false;
    if (kept)
        return;
    kept = true;
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit == nullptr || std::strcmp(limit, "1") != 0 || omp_get_thread_limit() <= 1)
        return;
    omp_set_num_threads(1);
    omp_set_max_active_levels(0);
}
} // namespace

TrakTextReader::TrakTextReader() = default;
TrakTextReader::~TrakTextReader()
{
    if (m_Api)
        m_Api->End();
}

bool TrakTextReader::Start(std::string& error)
{
    if (m_Started)
        return true;
    m_Api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract reports on stderr unless told where else; the kit reports itself.
    m_Api->SetVariable("debug_file", "/dev/null");
    if (m_Api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
    {
        const char* folder = std::getenv("TESSDATA_PREFIX");
        error = std::string("cannot load the English language data") + (folder ? " from " : "") + (folder ? folder : "");
        m_Api.reset();
        return false;
    }
    m_Api->SetVariable("debug_file", "/dev/null");
    m_Api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    m_Started = true;
    return true;
}

int TrakTextReader::Read(const uint8_t* gray, int width, int height, int stride, TrakVisionWord* out, int capacity)
{
    if (!m_Started || gray == nullptr || width <= 0 || height <= 0)
        return 0;
    KeepTheEnvironmentsThreadLimit();
    m_Api->SetImage(gray, width, height, 1, stride);
    m_Api->SetSourceResolution(300);
    if (m_Api->Recognize(nullptr) != 0)
        return 0;
    int n = 0;
    std::unique_ptr<tesseract::ResultIterator> it(m_Api->GetIterator());
    if (!it)
        return 0;
    const tesseract::PageIteratorLevel word = tesseract::RIL_WORD, symbol = tesseract::RIL_SYMBOL;
    do
    {
        if (n >= capacity)
            break;
        std::unique_ptr<char[]> text(it->GetUTF8Text(word));
        int l, t, r, b;
        if (!text || text[0] == '\0' || !it->BoundingBox(word, &l, &t, &r, &b))
            continue;
        const size_t bytes = std::strlen(text.get());
        if (bytes >= sizeof(out[n].text))
            continue;
        TrakVisionWord& w = out[n];
        w = TrakVisionWord();
        std::memcpy(w.text, text.get(), bytes + 1);
        w.confidence = it->Confidence(word);
        w.box[0] = float(l), w.box[1] = float(t), w.box[2] = float(r), w.box[3] = float(b);
        // The symbols of this word, one box per UTF-16 unit of each.
        bool fits = true;
        do
        {
            std::unique_ptr<char[]> s(it->GetUTF8Text(symbol));
            int sl, st, sr, sb;
            if (!s || !it->BoundingBox(symbol, &sl, &st, &sr, &sb))
                continue;
            for (const char* p = s.get(); *p != '\0';)
            {
                int step;
                const int units = Utf16Units(p, step);
                for (int u = 0; u < units; ++u)
                {
                    if (w.letterCount >= TRAK_MAX_WORD_UNITS)
                    {
                        fits = false;
                        break;
                    }
                    float* box = w.letters[w.letterCount++];
                    box[0] = float(sl - l), box[1] = float(st - t), box[2] = float(sr - l), box[3] = float(sb - t);
                }
                p += std::min<size_t>(size_t(step), std::strlen(p));
            }
        } while (!it->IsAtFinalElement(word, symbol) && it->Next(symbol));
        if (fits)
            ++n;
    } while (it->Next(word));
    return n;
}
