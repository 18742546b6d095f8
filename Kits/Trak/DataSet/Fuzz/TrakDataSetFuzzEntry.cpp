/*
 * Splits one fuzz input into XML and archive bytes, runs them through ReadTrakDataSet in memory,
 * and aborts if a refusal gives no reason or an accepted set breaks a limit. The limits are tested
 * again here from the results alone, so a check lost in the parsers shows up as a crash. The seed
 * builder goes the other way: it writes sets with the kit's own writers and packs them into the
 * same layout.
 */
#include "Kits/Trak/DataSet/Fuzz/TrakDataSetFuzzEntry.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include "Kits/Trak/DataSet/Fuzz/TrakPngHeader.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"

int FuzzTrakDataSetInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t xmlLength = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    // Compared with size - 4, which the check above keeps from wrapping, because xmlLength + 4
    // could wrap where size_t has 32 bits. Equality is allowed and leaves an empty archive.
    if (xmlLength > size - 4)
        return 0;
    const std::vector<uint8_t> xml(data + 4, data + 4 + xmlLength);
    const std::vector<uint8_t> dat(data + 4 + xmlLength, data + size);
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    std::string error;
    // The two names only label error messages; no file is opened.
    if (!ReadTrakDataSet("set.xml", xml, "set.dat", dat, desc, features, error))
    {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // What the kit builds from an accepted set stays within the bounds.
    if (desc.targets.size() > size_t(kTrakMaxTargets))
        std::abort();
    uint64_t pixels = 0;
    for (const TrakTargetFeatures& f : features)
    {
        pixels += uint64_t(f.pictureWidth) * uint64_t(f.pictureHeight);
        if (f.keypoints.size() > size_t(kTrakMaxFeatures) ||
            f.descriptors.size() != f.keypoints.size() * size_t(kTrakDescriptorBytes))
            std::abort();
        for (const TrakKeypoint& k : f.keypoints)
            if (!std::isfinite(k.x) || !std::isfinite(k.y))
                std::abort();
    }
    if (pixels > kTrakMaxDataSetPixels)
        std::abort();
    for (const TrakTargetDesc& t : desc.targets)
        for (float v : t.size)
            if (!std::isfinite(v))
                std::abort();
    return 0;
}

namespace
{
std::vector<uint8_t> Seed(const std::string& xml, const std::vector<TrakTargetFeatures>& targets)
{
    const std::vector<uint8_t> archive = WriteTrakArchive(targets);
    std::vector<uint8_t> out;
    out.reserve(4 + xml.size() + archive.size());
    // Lowest byte first, as the fuzz entry reads it: an XML of 300 bytes (0x12C) gives 2C 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(xml.size() >> shift));
    out.insert(out.end(), xml.begin(), xml.end());
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}
} // namespace

std::vector<std::vector<uint8_t>> MakeTrakDataSetSeeds()
{
    std::vector<TrakTargetFeatures> targets(2);
    for (int i = 0; i < 2; ++i)
    {
        TrakTargetFeatures& t = targets[size_t(i)];
        t.name = i == 0 ? "card" : "box";
        // The widths come out as 64 and 128. The PNG header must carry the same size as the
        // features, or ParseTrakArchive refuses the set.
        t.pictureWidth = 64 << i;
        t.pictureHeight = 32;
        t.png = TrakPngHeader(uint32_t(t.pictureWidth), 32);
        for (int k = 0; k < 4; ++k)
            t.keypoints.push_back({float(k * 3), float(k * 2), 31, 45.0f * float(k), 0.25f, k & 1});
        t.descriptors.assign(t.keypoints.size() * kTrakDescriptorBytes, uint8_t(0x3C + i));
    }
    TrakDataSetDesc desc;
    desc.targets.resize(2);
    desc.targets[0].name = "card";
    desc.targets[0].size[0] = 80, desc.targets[0].size[1] = 40;
    desc.targets[0].metadata = "front";
    TrakVirtualButtonDesc button;
    button.name = "press";
    button.rectangle[0] = -10, button.rectangle[1] = 5, button.rectangle[2] = 10, button.rectangle[3] = -5;
    desc.targets[0].buttons.push_back(button);
    desc.targets[1].name = "box";
    desc.targets[1].size[0] = desc.targets[1].size[1] = 50;
    std::vector<std::vector<uint8_t>> seeds;
    // Packed before the multi target is added, so that the first seed covers a set without one.
    seeds.push_back(Seed(WriteTrakDataSetXml(desc), targets));
    TrakTargetDesc multi;
    multi.kind = kTrakMultiTarget;
    multi.name = "both";
    multi.parts.resize(2);
    multi.parts[0].target = "card";
    multi.parts[1].target = "box";
    multi.parts[1].translation[2] = 25;
    // The parts name card and box, which stay in desc, since a part has to place an image target
    // of the same set.
    desc.targets.push_back(multi);
    seeds.push_back(Seed(WriteTrakDataSetXml(desc), targets));
    return seeds;
}
