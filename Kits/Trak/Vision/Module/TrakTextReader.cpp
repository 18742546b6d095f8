#include "Kits/Trak/Vision/Module/TrakTextReader.h"
#include <algorithm>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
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

bool TrakFollowQuad(const uint8_t* from, const uint8_t* to, int width, int height, float corners[8])
{
    const cv::Mat a(height, width, CV_8U, const_cast<uint8_t*>(from)), b(height, width, CV_8U, const_cast<uint8_t*>(to));
    std::vector<cv::Point> quad;
    for (int i = 0; i < 4; ++i)
        quad.emplace_back(int(corners[2 * i]), int(corners[2 * i + 1]));
    cv::Mat mask = cv::Mat::zeros(a.size(), CV_8U);
    cv::fillConvexPoly(mask, quad, cv::Scalar(255));
    std::vector<cv::Point2f> points, moved;
    cv::goodFeaturesToTrack(a, points, 60, 0.01, 2.0, mask, 3);
    if (points.size() < 6)
        return false;
    std::vector<uint8_t> ok;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(a, b, points, moved, ok, err, cv::Size(15, 15), 2);
    std::vector<cv::Point2f> p0, p1;
    for (size_t i = 0; i < points.size(); ++i)
        if (ok[i])
            p0.push_back(points[i]), p1.push_back(moved[i]);
    if (p0.size() < 6)
        return false;
    std::vector<uint8_t> inliers;
    const cv::Mat m = cv::estimateAffinePartial2D(p0, p1, inliers, cv::RANSAC, 1.5);
    if (m.empty() || cv::countNonZero(inliers) < 6)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        const double x = corners[2 * i], y = corners[2 * i + 1];
        corners[2 * i] = float(m.at<double>(0, 0) * x + m.at<double>(0, 1) * y + m.at<double>(0, 2));
        corners[2 * i + 1] = float(m.at<double>(1, 0) * x + m.at<double>(1, 1) * y + m.at<double>(1, 2));
        if (corners[2 * i] < 0 || corners[2 * i + 1] < 0 || corners[2 * i] > float(width - 1) ||
            corners[2 * i + 1] > float(height - 1))
            return false; // leaving the picture
    }
    return true;
}

void TrakLetterMask(const uint8_t* gray, int width, int height, uint8_t* out, int outWidth, int outHeight)
{
    const cv::Mat in(height, width, CV_8U, const_cast<uint8_t*>(gray));
    cv::Mat dark, scaled;
    cv::threshold(in, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::resize(dark, scaled, cv::Size(outWidth, outHeight), 0, 0, cv::INTER_NEAREST);
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(out + size_t(y) * size_t(outWidth), scaled.ptr(y), size_t(outWidth));
}
