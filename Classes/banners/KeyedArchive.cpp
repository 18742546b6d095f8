/*
 * Turns trees of KeyedRecord into bytes and back, in memory or through a file. Writer and Reader
 * mirror each other entry by entry, so a change to one needs the same change in the other. The
 * encoder puts the magic and version in front, and the decoder checks them before it reads any
 * record. A read that fails anywhere inside the tree makes the whole decode return nothing, never
 * a partial record.
 */
#include "Classes/banners/KeyedArchive.h"
#include <cstring>
#include "Classes/wickerlib/core/WLFiles.h"

namespace
{
const char kMagic[4] = {'R', 'K', 'A', 'R'};
// The decoder accepts this value alone, so a change of layout needs a new one to keep older files
// from being misread.
const uint8_t kVersion = 1;
// Records inside records: far deeper than any banner file needs.
const int kMaxDepth = 8;

// These numbers are stored in files, so existing ones must keep their values. None is 0, which is
// what a failed u8() returns, so such a read ends in the default case.
enum Type : uint8_t
{
    kInt = 1,
    kBool,
    kText,
    kURL,
    kTextMap,
    kTextList,
    kRecordList
};

class Writer
{
  public:
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void i64(int64_t v)
    {
        // Shifted as unsigned, low byte first; -1 becomes eight bytes of 0xFF.
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
    void text(const std::string& s)
    {
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void record(const KeyedRecord& r)
    {
        u32(uint32_t(r.values().size()));
        // The map is ordered by key, so records with equal contents give the same bytes.
        for (const auto& [key, value] : r.values())
        {
            text(key);
            // The value's type selects the entry overload. A new alternative in Value needs an
            // overload, a Type number and a case in Reader::record.
            std::visit([this](const auto& v) { entry(v); }, value);
        }
    }

  private:
    void entry(int64_t v) { u8(kInt), i64(v); }
    void entry(bool v) { u8(kBool), u8(v ? 1 : 0); }
    void entry(const std::string& v) { u8(kText), text(v); }
    void entry(const KeyedURL& v) { u8(kURL), text(v.text); }
    void entry(const KeyedTextMap& v)
    {
        u8(kTextMap), u32(uint32_t(v.size()));
        for (const auto& [k, t] : v)
            text(k), text(t);
    }
    void entry(const KeyedTextList& v)
    {
        u8(kTextList), u32(uint32_t(v.size()));
        for (const std::string& t : v)
            text(t);
    }
    void entry(const std::vector<KeyedRecord>& v)
    {
        u8(kRecordList), u32(uint32_t(v.size()));
        // Nested records carry no type byte of their own, since the list's type covers them.
        for (const KeyedRecord& r : v)
            record(r);
    }
};

// Every read checks what is left; a failed read leaves ok false for good.
class Reader
{
  public:
    // Keeps pointers into the caller's bytes, which must stay alive while reading.
    Reader(const uint8_t* bytes, size_t length) : p(bytes), end(bytes + length) {}
    bool ok = true;
    bool atEnd() const { return p == end; }
    bool take(void* out, size_t n)
    {
        // On failure out is left untouched, which is why the callers below start from zeros.
        if (!ok || size_t(end - p) < n)
            return ok = false;
        std::memcpy(out, p, n);
        p += n;
        return true;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    uint32_t u32()
    {
        uint8_t b[4] = {};
        take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int64_t i64()
    {
        uint8_t b[8] = {};
        take(b, 8);
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[i];
        return int64_t(v);
    }
    std::string text()
    {
        const uint32_t n = u32();
        // The length is checked before the string is made, so a huge length in a short file
        // allocates nothing.
        if (!ok || size_t(end - p) < n)
        {
            ok = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
    // A count of items that each take at least minSize bytes must fit in what is left.
    uint32_t count(size_t minSize)
    {
        const uint32_t n = u32();
        // With 60 bytes left and a minimum of 6, at most 10 items are accepted. This bounds the
        // loops before they start.
        if (ok && n > size_t(end - p) / minSize)
            ok = false;
        return ok ? n : 0;
    }
    bool record(KeyedRecord& r, int depth)
    {
        // The root is at depth 0, so depth 8 is still read and depth 9 fails. This bounds the
        // recursion on hostile nesting.
        if (depth > kMaxDepth)
            return ok = false;
        // The smallest entry takes 6 bytes: 4 for the length of an empty key, 1 for the type and 1
        // for a boolean.
        const uint32_t n = count(6);
        for (uint32_t i = 0; i < n && ok; ++i)
        {
            std::string key = text();
            switch (u8())
            {
            // A failed read may store a zero or empty value here, but ok is then false and the
            // decoder drops the record. A repeated key keeps its last value.
            case kInt: r.set(key, i64()); break;
            case kBool: r.set(key, u8() != 0); break;
            case kText: r.set(key, text()); break;
            case kURL: r.set(key, KeyedURL{text()}); break;
            case kTextMap:
            {
                KeyedTextMap map;
                // Two empty texts take 4 bytes each, hence 8.
                const uint32_t m = count(8);
                for (uint32_t j = 0; j < m && ok; ++j)
                {
                    std::string k = text();
                    map[k] = text();
                }
                r.set(key, std::move(map));
                break;
            }
            case kTextList:
            {
                KeyedTextList list;
                const uint32_t m = count(4);
                for (uint32_t j = 0; j < m && ok; ++j)
                    list.push_back(text());
                r.set(key, std::move(list));
                break;
            }
            case kRecordList:
            {
                std::vector<KeyedRecord> list;
                const uint32_t m = count(4);
                for (uint32_t j = 0; j < m && ok; ++j)
                {
                    list.emplace_back();
                    // The result can be ignored because a failure clears ok, which ends this loop
                    // and the outer one.
                    record(list.back(), depth + 1);
                }
                r.set(key, std::move(list));
                break;
            }
            default: ok = false;
            }
        }
        return ok;
    }

  private:
    const uint8_t* p;
    const uint8_t* end;
};
} // namespace

std::vector<uint8_t> EncodeKeyedArchive(const KeyedRecord& root)
{
    Writer w;
    w.out.assign(kMagic, kMagic + 4);
    w.u8(kVersion);
    w.record(root);
    return w.out;
}

std::optional<KeyedRecord> DecodeKeyedArchive(const uint8_t* bytes, size_t length)
{
    // The length is tested first, so the magic and version byte are read only when present.
    if (bytes == nullptr || length < 5 || std::memcmp(bytes, kMagic, 4) != 0 || bytes[4] != kVersion)
        return std::nullopt;
    Reader r(bytes + 5, length - 5);
    KeyedRecord root;
    // Bytes left over after the root record also count as a damaged archive.
    if (!r.record(root, 0) || !r.atEnd())
        return std::nullopt;
    return root;
}

bool WriteKeyedArchive(const std::string& path, const KeyedRecord& root)
{
    const std::vector<uint8_t> bytes = EncodeKeyedArchive(root);
    return WLWriteFileAtomically(path, bytes.data(), bytes.size());
}

std::optional<KeyedRecord> ReadKeyedArchive(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!WLReadFile(path, bytes))
        return std::nullopt;
    return DecodeKeyedArchive(bytes.data(), bytes.size());
}
