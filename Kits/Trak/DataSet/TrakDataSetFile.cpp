/*
 * Reads and writes a tracker data set: an XML description of targets and a binary archive of their
 * pictures and features. LoadTrakDataSetFiles reads both files under size limits and hands them to
 * ReadTrakDataSet, which runs the two parsers and then matches image targets to archive entries by
 * name. The XML side is driven by expat callbacks sharing one XmlState; the archive side moves a
 * bounds-checked Reader over the caller's bytes. Results are built in locals and moved out last,
 * so a refusal changes only the error text. The writers mirror the parsers, so a format change
 * concerns both.
 */
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <zlib.h>

namespace
{
const char kArchiveMagic[8] = {'T', 'R', 'A', 'K', 'D', 'A', 'T', 0};

// Parses exactly `count` whitespace-separated finite floats.
bool ParseFloats(const char* text, float* out, int count)
{
    // strtof skips leading whitespace and leaves end at p when it finds no number. For a count of
    // 2, "80 40" passes, while "80" and "80 40 1" fail, the latter on the text left over. A number
    // too large for a float comes back infinite and is refused. On failure out may already hold
    // the first values, so callers drop it.
    const char* p = text;
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p || !std::isfinite(v))
            return false;
        out[i] = v;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return *p == '\0';
}

std::string FormatFloats(const float* v, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
    {
        char buf[32];
        // Nine significant digits are enough for a float to read back as the same value.
        std::snprintf(buf, sizeof(buf), "%.9g", v[i]);
        if (i)
            s += ' ';
        s += buf;
    }
    return s;
}

std::string EscapeXml(const std::string& s)
{
    std::string out;
    // Works on one input character at a time, so the ampersands it adds are not escaped again. The
    // double quote is included because the writer puts attribute values between double quotes.
    for (char c : s)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

struct XmlState
{
    XML_Parser parser = nullptr;
    TrakDataSetDesc desc;
    std::vector<std::string> stack;
    size_t skipDepth = 0; // inside an element this reader does not know, skipped with its content
    std::string error;
    bool sawRoot = false;
};

const char* Attribute(const XML_Char** attrs, const char* name)
{
    // expat passes names and values in turn, ended by a null name, hence the step of two. The
    // value belongs to the parser and is good only during the callback, so handlers copy what they
    // keep.
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    return nullptr;
}

void Fail(XmlState& s, const std::string& reason)
{
    // The first reason wins. A stop with XML_FALSE cannot be resumed and makes XML_Parse return an
    // error, which ParseTrakDataSetXml then reports with this text instead of expat's own.
    if (s.error.empty())
        s.error = reason + " (line " + std::to_string(XML_GetCurrentLineNumber(s.parser)) + ")";
    XML_StopParser(s.parser, XML_FALSE);
}

bool TakeName(XmlState& s, const XML_Char** attrs, const char* element, std::string& out)
{
    const char* name = Attribute(attrs, "name");
    if (name == nullptr || name[0] == '\0')
    {
        Fail(s, std::string(element) + " has no name");
        return false;
    }
    if (std::strlen(name) > kTrakMaxNameBytes)
    {
        Fail(s, std::string(element) + " name longer than " + std::to_string(kTrakMaxNameBytes) + " bytes");
        return false;
    }
    out = name;
    return true;
}

void StartElement(void* user, const XML_Char* element, const XML_Char** attrs)
{
    XmlState& s = *static_cast<XmlState*>(user);
    if (!s.error.empty())
        return;
    // Tested before the push, and for skipped elements as well, so the stack never holds more than
    // kTrakMaxXmlDepth names.
    if (int(s.stack.size()) >= kTrakMaxXmlDepth)
        return Fail(s, "elements nested deeper than " + std::to_string(kTrakMaxXmlDepth));
    const std::string parent = s.stack.empty() ? std::string() : s.stack.back();
    s.stack.push_back(element);
    const std::string name = element;
    // Has to come before the parent tests: an ImageTarget nested in an unknown element would
    // otherwise have its buttons taken as real ones.
    if (s.skipDepth != 0)
        return;

    // XML names are not empty, so an empty parent means the root. The version is compared as text:
    // "1.0" is refused.
    if (parent.empty())
    {
        if (name != "TrakDataSet")
            return Fail(s, "the root element is " + name + ", not TrakDataSet");
        const char* version = Attribute(attrs, "version");
        if (version == nullptr || std::strcmp(version, "1") != 0)
            return Fail(s, std::string("unsupported data-set version ") + (version ? version : "(none)"));
        s.sawRoot = true;
        return;
    }
    if (parent == "TrakDataSet" && (name == "ImageTarget" || name == "MultiTarget"))
    {
        if (int(s.desc.targets.size()) >= kTrakMaxTargets)
            return Fail(s, "more than " + std::to_string(kTrakMaxTargets) + " targets");
        TrakTargetDesc target;
        if (!TakeName(s, attrs, element, target.name))
            return;
        // Parts and archive features find their target by name, so names must be unique across
        // image and multi targets together.
        for (const TrakTargetDesc& other : s.desc.targets)
            if (other.name == target.name)
                return Fail(s, "two targets named " + target.name);
        if (name == "ImageTarget")
        {
            const char* size = Attribute(attrs, "size");
            if (size == nullptr || !ParseFloats(size, target.size, 2) || !(target.size[0] > 0) ||
                !(target.size[1] > 0))
                return Fail(s, "ImageTarget " + target.name + " needs a finite positive size");
            target.kind = kTrakImageTarget;
            if (const char* metadata = Attribute(attrs, "metadata"))
                target.metadata = metadata;
        }
        else
            target.kind = kTrakMultiTarget;
        s.desc.targets.push_back(std::move(target));
        return;
    }
    // With skipDepth at 0 the parent was accepted as a target, and it was the last one pushed,
    // because a target inside another counts as unknown and is skipped. So back() is the enclosing
    // target, here and for the parts below.
    if (parent == "ImageTarget" && name == "VirtualButton")
    {
        TrakVirtualButtonDesc button;
        if (!TakeName(s, attrs, element, button.name))
            return;
        const char* rect = Attribute(attrs, "rectangle");
        if (rect == nullptr || !ParseFloats(rect, button.rectangle, 4))
            return Fail(s, "VirtualButton " + button.name + " needs a rectangle of four finite numbers");
        const char* enabled = Attribute(attrs, "enabled");
        if (enabled != nullptr && std::strcmp(enabled, "true") != 0 && std::strcmp(enabled, "false") != 0)
            return Fail(s, "VirtualButton " + button.name + " has enabled neither true nor false");
        button.enabled = enabled == nullptr || std::strcmp(enabled, "true") == 0;
        std::vector<TrakVirtualButtonDesc>& buttons = s.desc.targets.back().buttons;
        if (buttons.size() >= kTrakMaxTargets)
            return Fail(s, "more than " + std::to_string(kTrakMaxTargets) + " virtual buttons on a target");
        buttons.push_back(std::move(button));
        return;
    }
    if (parent == "MultiTarget" && name == "Part")
    {
        TrakMultiTargetPart part;
        // The name is only recorded here. Whether it is an image target is settled after the
        // parse, because a part may come before the target it places.
        const char* target = Attribute(attrs, "target");
        if (target == nullptr || target[0] == '\0' || std::strlen(target) > kTrakMaxNameBytes)
            return Fail(s, "a Part of " + s.desc.targets.back().name + " names no image target");
        part.target = target;
        const char* t = Attribute(attrs, "translation");
        const char* r = Attribute(attrs, "rotation");
        // Both attributes are optional, and an absent one keeps the part's default. A failed parse
        // may leave half a placement, but that part is never pushed.
        if ((t && !ParseFloats(t, part.translation, 3)) || (r && !ParseFloats(r, part.rotation, 4)))
            return Fail(s, "a Part of " + s.desc.targets.back().name + " has a malformed placement");
        std::vector<TrakMultiTargetPart>& parts = s.desc.targets.back().parts;
        if (parts.size() >= kTrakMaxTargets)
            return Fail(s, "more than " + std::to_string(kTrakMaxTargets) + " parts in a multi target");
        parts.push_back(std::move(part));
        return;
    }
    // Elements of a later writer are skipped, so older readers still load the set.
    s.skipDepth = s.stack.size();
}

// The comparison runs before the pop so that the sizes match. Under TrakDataSet, an unknown
// element is pushed as the second name and sets skipDepth to 2. Its child ends at size 3 and
// changes nothing; its own end at size 2 clears skipDepth, and the next sibling is read normally.
void EndElement(void* user, const XML_Char*)
{
    XmlState& s = *static_cast<XmlState*>(user);
    if (s.stack.size() == s.skipDepth)
        s.skipDepth = 0;
    if (!s.stack.empty())
        s.stack.pop_back();
}

// Entities are how an XML file grows without bound; a data set needs none.
void RefuseDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Called as the declaration opens, so the parse stops before an entity in it is read. The
    // predefined entities that EscapeXml writes need no declaration and still work.
    Fail(*static_cast<XmlState*>(user), "document type declarations are not allowed");
}

void RefuseEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                  const XML_Char*, const XML_Char*)
{
    Fail(*static_cast<XmlState*>(user), "entity declarations are not allowed");
}

// Lowest byte first on any machine, the order Reader::U32 expects: 64 becomes 40 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// A cursor over bytes it does not own: the buffer must outlive it and the pointers that Bytes
// hands out. A read that does not fit returns false and moves nothing.
struct Reader
{
    const uint8_t* p;
    size_t left;
    bool U32(uint32_t& v)
    {
        if (left < 4)
            return false;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    bool F32(float& f)
    {
        uint32_t v;
        if (!U32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool Bytes(size_t n, const uint8_t*& out)
    {
        // Compared with what is left, not as p + n, so a huge length from the file cannot overflow
        // the pointer.
        if (left < n)
            return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
};

uint32_t Crc32(const uint8_t* data, size_t n)
{
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), data, uInt(n)));
}

// Width and height from a PNG's IHDR chunk, without decoding it.
bool PngSize(const std::vector<uint8_t>& png, int& width, int& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Eight signature bytes, four of chunk length and four of chunk type put the width at 16 and
    // the height at 20, so at least 24 bytes are needed. Both are stored highest byte first,
    // unlike the archive's own numbers.
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    auto be = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    const uint32_t w = be(16), h = be(20);
    if (w == 0 || h == 0 || w > uint32_t(kTrakMaxPictureSide) || h > uint32_t(kTrakMaxPictureSide))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// Five floats and the octave, four bytes each; the loops in ParseFeatures and WriteTrakArchive
// must agree with it.
constexpr size_t kKeypointBytes = 24;

// Reads an .orb entry: width, height and count, then all keypoints, then all descriptors. Each
// refusal uses the comma operator to set the error and return false in one statement. The target
// may be left half filled by then, which ParseTrakArchive drops with its local list.
bool ParseFeatures(const uint8_t* data, size_t n, TrakTargetFeatures& target, std::string& error)
{
    Reader r{data, n};
    uint32_t w, h, count;
    if (!r.U32(w) || !r.U32(h) || !r.U32(count))
        return error = "features of " + target.name + " are truncated", false;
    if (w == 0 || h == 0 || w > uint32_t(kTrakMaxPictureSide) || h > uint32_t(kTrakMaxPictureSide))
        return error = "picture of " + target.name + " is not between 1 and 4096 pixels a side", false;
    if (count > uint32_t(kTrakMaxFeatures))
        return error = "target " + target.name + " has more than " + std::to_string(kTrakMaxFeatures) + " features",
               false;
    // An exact match, tested before the resize, so memory is taken only for keypoints whose bytes
    // are present and the unchecked reads below cannot run short. Four keypoints need 96 bytes
    // plus four descriptors.
    if (r.left != size_t(count) * (kKeypointBytes + kTrakDescriptorBytes))
        return error = "features of " + target.name + " do not match their count", false;
    target.pictureWidth = int(w);
    target.pictureHeight = int(h);
    target.keypoints.resize(count);
    for (TrakKeypoint& k : target.keypoints)
    {
        uint32_t octave = 0;
        r.F32(k.x), r.F32(k.y), r.F32(k.size), r.F32(k.angle), r.F32(k.response), r.U32(octave);
        // The octave travels as unsigned bits: -1 is written as FFFFFFFF and comes back as -1.
        k.octave = int32_t(octave);
        // The finite test is needed because comparisons with NaN are false and would let it
        // through. There is one pixel of slack at the left and top, and the far edges count as
        // inside: at a width of 64, x may run from -1 to 64.
        if (!std::isfinite(k.x) || !std::isfinite(k.y) || k.x < -1 || k.y < -1 || k.x > float(w) ||
            k.y > float(h))
            return error = "a keypoint of " + target.name + " lies outside its picture", false;
    }
    const uint8_t* desc;
    r.Bytes(r.left, desc);
    target.descriptors.assign(desc, desc + size_t(count) * kTrakDescriptorBytes);
    return true;
}

bool ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return error = "cannot open it", false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    // The limit is tested before the append, so no more than limit bytes are gathered however long
    // the file is. fread returns 0 both at the end and on a failure, so ferror has to decide
    // afterwards, while f is still open.
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
    {
        if (bytes.size() + got > limit)
        {
            std::fclose(f);
            return error = "larger than " + std::to_string(limit) + " bytes", false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return error = "cannot read it", false;
    out.swap(bytes);
    return true;
}
} // namespace

bool ParseTrakDataSetXml(const std::string& text, TrakDataSetDesc& out, std::string& error)
{
    if (text.size() > kTrakMaxXmlBytes)
        return error = "larger than " + std::to_string(kTrakMaxXmlBytes) + " bytes", false;
    XmlState s;
    s.parser = XML_ParserCreate("UTF-8");
    if (s.parser == nullptr)
        return error = "out of memory", false;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, StartElement, EndElement);
    XML_SetStartDoctypeDeclHandler(s.parser, RefuseDoctype);
    XML_SetEntityDeclHandler(s.parser, RefuseEntity);
    // The whole text goes in as the final chunk, so an unclosed element is an error here. A
    // handler's reason is kept; otherwise expat's own is fetched, which must happen before
    // XML_ParserFree.
    const XML_Status status = XML_Parse(s.parser, text.data(), int(text.size()), XML_TRUE);
    if (status == XML_STATUS_ERROR && s.error.empty())
        s.error = std::string(XML_ErrorString(XML_GetErrorCode(s.parser))) + " (line " +
                  std::to_string(XML_GetCurrentLineNumber(s.parser)) + ")";
    XML_ParserFree(s.parser);
    if (s.error.empty() && !s.sawRoot)
        s.error = "no TrakDataSet element";
    if (s.error.empty())
    {
        // Runs after the whole document so that a part can name a target further down. Multi
        // targets do not count as a match, so they cannot contain one another. With several bad
        // parts the last one is reported.
        for (const TrakTargetDesc& t : s.desc.targets)
            for (const TrakMultiTargetPart& part : t.parts)
            {
                bool found = false;
                for (const TrakTargetDesc& other : s.desc.targets)
                    found = found || (other.kind == kTrakImageTarget && other.name == part.target);
                if (!found)
                    s.error = "multi target " + t.name + " places " + part.target + ", which is no image target";
            }
    }
    if (!s.error.empty())
        return error = s.error, false;
    out = std::move(s.desc);
    return true;
}

std::string WriteTrakDataSetXml(const TrakDataSetDesc& desc)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TrakDataSet version=\"1\">\n";
    for (const TrakTargetDesc& t : desc.targets)
    {
        if (t.kind == kTrakImageTarget)
        {
            x += "  <ImageTarget name=\"" + EscapeXml(t.name) + "\" size=\"" + FormatFloats(t.size, 2) + "\"";
            if (!t.metadata.empty())
                x += " metadata=\"" + EscapeXml(t.metadata) + "\"";
            if (t.buttons.empty())
                x += "/>\n";
            else
            {
                x += ">\n";
                for (const TrakVirtualButtonDesc& b : t.buttons)
                    x += "    <VirtualButton name=\"" + EscapeXml(b.name) + "\" rectangle=\"" +
                         FormatFloats(b.rectangle, 4) + "\" enabled=\"" + (b.enabled ? "true" : "false") + "\"/>\n";
                x += "  </ImageTarget>\n";
            }
        }
        else
        {
            x += "  <MultiTarget name=\"" + EscapeXml(t.name) + "\">\n";
            for (const TrakMultiTargetPart& p : t.parts)
                x += "    <Part target=\"" + EscapeXml(p.target) + "\" translation=\"" + FormatFloats(p.translation, 3) +
                     "\" rotation=\"" + FormatFloats(p.rotation, 4) + "\"/>\n";
            x += "  </MultiTarget>\n";
        }
    }
    return x + "</TrakDataSet>\n";
}

// Layout: eight magic bytes, version and entry count, then for each entry the name length, name,
// data length, CRC and data, with numbers as 32-bit little-endian. Each target gives two entries:
// card becomes card.png and card.orb. Its descriptors must hold kTrakDescriptorBytes for each
// keypoint, or ParseFeatures refuses the entry.
std::vector<uint8_t> WriteTrakArchive(const std::vector<TrakTargetFeatures>& targets)
{
    std::vector<uint8_t> out(kArchiveMagic, kArchiveMagic + 8);
    PutU32(out, kTrakArchiveVersion);
    PutU32(out, uint32_t(targets.size() * 2));
    auto entry = [&](const std::string& name, const std::vector<uint8_t>& data) {
        PutU32(out, uint32_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        PutU32(out, uint32_t(data.size()));
        PutU32(out, Crc32(data.data(), data.size()));
        out.insert(out.end(), data.begin(), data.end());
    };
    for (const TrakTargetFeatures& t : targets)
    {
        entry(t.name + ".png", t.png);
        std::vector<uint8_t> f;
        PutU32(f, uint32_t(t.pictureWidth));
        PutU32(f, uint32_t(t.pictureHeight));
        PutU32(f, uint32_t(t.keypoints.size()));
        for (const TrakKeypoint& k : t.keypoints)
        {
            PutF32(f, k.x), PutF32(f, k.y), PutF32(f, k.size), PutF32(f, k.angle), PutF32(f, k.response);
            PutU32(f, uint32_t(k.octave));
        }
        f.insert(f.end(), t.descriptors.begin(), t.descriptors.end());
        entry(t.name + ".orb", f);
    }
    return out;
}

bool ParseTrakArchive(const std::vector<uint8_t>& bytes, std::vector<TrakTargetFeatures>& out, std::string& error)
{
    if (bytes.size() > kTrakMaxArchiveBytes)
        return error = "larger than " + std::to_string(kTrakMaxArchiveBytes) + " bytes", false;
    Reader r{bytes.data(), bytes.size()};
    const uint8_t* magic;
    uint32_t version = 0, count = 0;
    if (!r.Bytes(8, magic) || std::memcmp(magic, kArchiveMagic, 8) != 0)
        return error = "not a data-set archive", false;
    if (!r.U32(version) || version != kTrakArchiveVersion)
        return error = "unsupported archive version " + std::to_string(version), false;
    // Two entries for each target. Since a target must have both its .png and its .orb by the end,
    // no more than kTrakMaxTargets can be accepted.
    if (!r.U32(count) || count > uint32_t(2 * kTrakMaxTargets))
        return error = "too many archive entries", false;

    std::vector<TrakTargetFeatures> targets;
    // Finds the target by name or adds it, so its two entries may come in either order and apart.
    // The reference holds only until the next call, which may grow the vector and move its
    // elements.
    auto find = [&](const std::string& name) -> TrakTargetFeatures& {
        for (TrakTargetFeatures& t : targets)
            if (t.name == name)
                return t;
        targets.push_back({});
        targets.back().name = name;
        return targets.back();
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t nameLength, length, crc;
        const uint8_t *name, *data;
        // The extra 4 leaves room for the suffix. The order of the chain matters: each read starts
        // where the one before ended, and a length is used only once it has been read.
        if (!r.U32(nameLength) || nameLength > kTrakMaxNameBytes + 4 || !r.Bytes(nameLength, name) ||
            !r.U32(length) || !r.U32(crc) || !r.Bytes(length, data))
            return error = "truncated at entry " + std::to_string(i), false;
        const std::string entry(reinterpret_cast<const char*>(name), nameLength);
        if (Crc32(data, length) != crc)
            return error = "entry " + entry + " fails its CRC check", false;
        if (entry.size() <= 4)
            return error = "entry " + entry + " has no target name", false;
        const std::string target = entry.substr(0, entry.size() - 4);
        const std::string kind = entry.substr(entry.size() - 4);
        if (kind == ".png")
        {
            TrakTargetFeatures& t = find(target);
            t.png.assign(data, data + length);
            int w, h;
            if (!PngSize(t.png, w, h))
                return error = "picture of " + target + " is no PNG of 1 to 4096 pixels a side", false;
        }
        else if (kind == ".orb")
        {
            if (!ParseFeatures(data, length, find(target), error))
                return false;
        }
        else
            return error = "unknown entry " + entry, false;
    }
    if (r.left != 0)
        return error = "trailing bytes after the last entry", false;
    uint64_t pixels = 0;
    for (const TrakTargetFeatures& t : targets)
    {
        int w = 0, h = 0;
        pixels += uint64_t(t.pictureWidth) * uint64_t(t.pictureHeight);
        if (pixels > kTrakMaxDataSetPixels)
            return error = "its pictures hold more than " + std::to_string(kTrakMaxDataSetPixels) + " pixels", false;
        // ParseFeatures never stores a width of 0, so 0 means that no .orb entry came for this
        // name.
        if (t.png.empty() || t.pictureWidth == 0)
            return error = "target " + t.name + " lacks its picture or its features", false;
        // The result can be ignored, because a stored picture already passed PngSize when its
        // entry was read.
        PngSize(t.png, w, h);
        if (w != t.pictureWidth || h != t.pictureHeight)
            return error = "picture of " + t.name + " does not match its features", false;
    }
    out = std::move(targets);
    return true;
}

bool LoadTrakDataSetFiles(const std::string& xmlPath, TrakDataSetDesc& desc, std::vector<TrakTargetFeatures>& features,
                          std::string& error)
{
    // The match is on lower case only. A path of maps/set.xml leads to maps/set.dat.
    if (xmlPath.size() < 4 || xmlPath.compare(xmlPath.size() - 4, 4, ".xml") != 0)
        return error = "Data set " + xmlPath + " is no .xml file", false;
    const std::string datPath = xmlPath.substr(0, xmlPath.size() - 4) + ".dat";
    std::vector<uint8_t> xmlBytes, datBytes;
    std::string reason;
    if (!ReadFile(xmlPath, kTrakMaxXmlBytes, xmlBytes, reason))
        return error = "Data set " + xmlPath + ": " + reason, false;
    if (!ReadFile(datPath, kTrakMaxArchiveBytes, datBytes, reason))
        return error = "Data set " + datPath + ": " + reason, false;
    return ReadTrakDataSet(xmlPath, xmlBytes, datPath, datBytes, desc, features, error);
}

bool ReadTrakDataSet(const std::string& xmlPath, const std::vector<uint8_t>& xmlBytes, const std::string& datPath,
                     const std::vector<uint8_t>& datBytes, TrakDataSetDesc& desc,
                     std::vector<TrakTargetFeatures>& features, std::string& error)
{
    std::string reason;
    TrakDataSetDesc newDesc;
    std::vector<TrakTargetFeatures> newFeatures;
    if (xmlBytes.size() > kTrakMaxXmlBytes)
        return error = "Data set " + xmlPath + ": larger than " + std::to_string(kTrakMaxXmlBytes) + " bytes", false;
    if (!ParseTrakDataSetXml(std::string(xmlBytes.begin(), xmlBytes.end()), newDesc, reason))
        return error = "Data set " + xmlPath + ": " + reason, false;
    if (!ParseTrakArchive(datBytes, newFeatures, reason))
        return error = "Data set " + datPath + ": " + reason, false;
    // The archive's order is free, and features for names that the XML does not list are kept.
    // Multi targets have no picture of their own and are passed over; their parts were checked by
    // ParseTrakDataSetXml.
    for (const TrakTargetDesc& t : newDesc.targets)
    {
        if (t.kind != kTrakImageTarget)
            continue;
        bool found = false;
        for (const TrakTargetFeatures& f : newFeatures)
            found = found || f.name == t.name;
        if (!found)
            return error = "Data set " + datPath + ": no picture for image target " + t.name, false;
    }
    desc = std::move(newDesc);
    features = std::move(newFeatures);
    return true;
}
