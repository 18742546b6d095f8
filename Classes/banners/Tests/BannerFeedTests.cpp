/*
 * Runs a banner system through launches and feed replies, and checks what it sends, stores,
 * deletes and reports. A test first fills the preferences and the Documents folder, then launches
 * a system, which sends its request at once, so the feed address has to be set before the launch.
 * Replies come either from a test HTTP server, with the event loop pumped until the request ends,
 * or straight through parseBanners. Results are read back from preferences, archives and image
 * files, often by a second system, which shows that they reached the disk. The last test covers
 * the parameter store and the typed banner lists in the same way.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include "Classes/banners/BaseBannerSystem.h"
#include "Classes/banners/Tests/BannerTestSupport.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"

using namespace bannertest;
using nettest::Connection;
using nettest::Request;
using nettest::TestHttpServer;

namespace
{
// Wraps raw image bytes for a feed's <data> element; the library call takes a pointer and a
// length.
std::string Base64Of(const std::vector<uint8_t>& bytes)
{
    return Base64EncodeData(bytes.data(), bytes.size());
}

// The value of a query item of the request target ("" when absent), and how many times it occurs.
std::string QueryItem(const std::string& target, const std::string& key, int* count = nullptr)
{
    // The mark begins with '&', so a key is matched whole: "app" is not found inside
    // "sister_apps". An item directly after the '?' would be missed, which is why the addresses
    // used here end in "?z". The value comes back still percent-encoded.
    std::string value;
    int found = 0;
    const std::string mark = "&" + key + "=";
    for (size_t at = target.find(mark); at != std::string::npos; at = target.find(mark, at + 1))
    {
        const size_t start = at + mark.size();
        const size_t end = target.find('&', start);
        // The first occurrence gives the value and later ones just raise the count. The
        // sister_apps item, sent twice, relies on this.
        if (found++ == 0)
            value = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    if (count != nullptr)
        *count = found;
    return value;
}

// Fixture with one delegate for the systems launched in a test, so its counters add up over
// several launches and replies.
class BannerFeed : public BannerTest
{
  protected:
    // The request target a new promotional system sends.
    std::string SentRequest()
    {
        // A 404 reply leaves the stored banners and parameters as they are, so capturing a request
        // does not disturb what the test has prepared.
        TestHttpServer server([](const Request&, Connection& c) {
            c.Send(nettest::Response("404 Not Found", "", "none"));
        });
        BannerSystemSettings().feedBaseAddress = server.Url("/feeder/csp?z");
        WLRef<BannerSystem> system = Launch(delegate);
        // The request starts within the launch itself. Pumping until it ends keeps the local
        // server and system alive for the whole exchange, and the request is recorded before the
        // list is read.
        EXPECT_TRUE(system->requestInFlight());
        EXPECT_TRUE(nettest::PumpUntil([&] { return !system->requestInFlight(); }));
        const std::vector<Request> requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        // EXPECT_EQ does not stop the function, so an empty list is handled here instead of being
        // indexed.
        return requests.empty() ? std::string() : requests[0].target;
    }
    RecordingDelegate delegate;
};
} // namespace

// Checks the "existing" item, which tells the feed what the device already holds. Banner 7 is the
// one stored as not valid. Both lists fit a comma written after each valid banner that is not last
// in the stored order: {5, 7, 9} gives "5," and "9", while {5, 9, 7} gives "5," and "9,".
TEST_F(BannerFeed, ExistingBannersAreTheValidStoredOnesInOrder)
{
    struct Case
    {
        std::vector<int> order;
        bool config;
        std::string existing;
    };
    const Case cases[] = {
        {{5, 7, 9}, true, "5,9"},
        {{5, 9, 7}, true, "5,9,"}, // the last is not valid: its comma stays
        {{5, 7, 9}, false, ""},    // no stored configuration, no item
    };
    // The stored configuration is deleted before each case, since the last case writes none and
    // would otherwise find the one left by the case before it.
    for (const Case& c : cases)
    {
        ::unlink(Documents("storedConfig_300_640_220").c_str());
        StoreBanners(300, 640, 220, c.order, {"1", "1", "1"}, {7}, c.config);
        const std::string target = SentRequest();
        int count = 0;
        // QueryItem returns "" both for an absent item and for an empty one, so the count is
        // needed to show that the item is really left out.
        EXPECT_EQ(QueryItem(target, "existing", &count), c.existing) << target;
        EXPECT_EQ(count, c.existing.empty() ? 0 : 1);
    }
}

// The process reads the model once, when first asked, so it is set before
// any test runs; the request sends it lower-cased, so it has capitals.
const int kModelSet = setenv("RAROD_DEVICE_MODEL", "iPhone5,2", 1);

// Checks the whole request target. The head keeps its capitals, as in "AppleAppStore", while the
// model, language and version from the tail arrive in lower case.
TEST_F(BannerFeed, RequestHeadStaysTailIsLowerCasedAndEveryValueEncoded)
{
    ASSERT_EQ(kModelSet, 0);
    const std::string pref = "PT-br";
    Preferences::SetString(&pref, "PREFS_LOCALE");
    // The capital B serves two checks: the request sends "1.4b", but the product's own presence
    // marker keeps "1.4B".
    ShellInfoDictionary()["CFBundleVersion"] = "1.4B";
    // Presence markers: one holds query syntax; one name would leave the store.
    WritePresenceMarker("com.torvenic.frost_otter", "2.0&x=1");
    // A marker without content still counts as present. It is listed by its name alone, without
    // the colon and value that frost_otter gets.
    WritePresenceMarker("pebble_drop", "");
    // A real file is put where "../x" should lead, so that a false result comes from refusing the
    // name and not from a missing file.
    ASSERT_TRUE(WLWriteFileAtomically(folder + "/x", reinterpret_cast<const uint8_t*>("9"), 1));
    EXPECT_FALSE(ReadPresenceMarker("../x"));
    EXPECT_FALSE(WritePresenceMarker("a/b", "1"));
    WLRef<AdditionalParametersSystem> parameters = WLRef<AdditionalParametersSystem>::adopt(new AdditionalParametersSystem());
    parameters->init();
    // The stored app_list decides which markers are looked up, so it has to be rebuilt before the
    // request is sent. Of its five entries two end up in the request: "../x" is refused, the empty
    // one is dropped and moss_runner has no marker. frost_otter is found under its prefixed marker
    // name, pebble_drop under its bare one.
    parameters->rebuildFromNode(
        Parse("<r><app_list><a>../x</a><a>frost_otter</a><a></a><a>pebble_drop</a><a>moss_runner</a></app_list></r>"),
        {});

    const std::string target = SentRequest();
    // rfind with position 0 matches at the start or not at all, so this is a test for a prefix.
    EXPECT_EQ(target.rfind("/feeder/csp?z&app=glow_marten&platform=iphone&store=AppleAppStore&set=300&w=640&h=220&fv=1&", 0), 0u)
        << target;
    int sisterItems = 0;
    // The marker's "2.0&x=1" arrives as "2.0%26x%3D1", so its '&' and '=' cannot open a new query
    // item. The ':' and ',' that build the list stay as they are.
    EXPECT_EQ(QueryItem(target, "sister_apps", &sisterItems), "frost_otter:2.0%26x%3D1,pebble_drop");
    EXPECT_EQ(sisterItems, 2); // the tail's list of the second siblings
    // QueryItem gives the first sister_apps item, so the second one is looked for by its text
    // together with the item that follows it.
    EXPECT_NE(target.find("&sister_apps=frost_otter&model="), std::string::npos) << target;
    EXPECT_EQ(QueryItem(target, "model"), "iphone5,2");
    EXPECT_EQ(QueryItem(target, "lang"), "pt-br");
    EXPECT_EQ(QueryItem(target, "version"), "1.4b");
    EXPECT_EQ(QueryItem(target, "os"), "7.0");
    // The offset depends on the machine that runs the test, so its form is checked and not its
    // value: "%2B" and four digits make 7 characters, '-' and four digits make 5. The net item
    // below is treated likewise.
    const std::string tz = QueryItem(target, "tz");
    // "+0300" arrives as "%2B0300"; "-0500" as it is.
    EXPECT_TRUE((tz.size() == 7 && tz.rfind("%2B", 0) == 0) || (tz.size() == 5 && tz[0] == '-')) << tz;
    const std::string net = QueryItem(target, "net");
    EXPECT_TRUE(net == "0" || net == "1") << net;
    // The product publishes its own marker with the bundle version.
    EXPECT_EQ(ReadPresenceMarker("com.torvenic.glow_marten").value_or("none"), "1.4B");
}

// Feeds replies straight into parseBanners and checks the preferences they leave. A "same"
// response still applies parameters, switches and forced identifiers, but stores no banners, so
// updates rises to 1 while postUpdates stays 0.
TEST_F(BannerFeed, ParametersAndBannerSystemSwitches)
{
    WLRef<BannerSystem> system = Launch(delegate);
    system->parseBanners(Parse("<feed><response>same</response>"
                               "<ptq_game_parameter_speed>12</ptq_game_parameter_speed>"
                               "<ptq_game_parameter_old/>"
                               "<bannersystem system='4' params='5'/>"
                               "<forceshow id='3'>12</forceshow></feed>"));
    EXPECT_EQ(Preferences::GetIntForKey("ptq_game_parameter_speed"), 12);
    // An empty parameter element leaves no key behind. GetObjectForKey is used because it tells a
    // missing key from one that holds 0.
    EXPECT_FALSE(Preferences::GetObjectForKey("ptq_game_parameter_old").has_value());
    EXPECT_EQ(Preferences::GetIntForKey("BANNER_SYSTEM_STATE"), 4);
    // params is a bit mask with one key per bit: 5 is 4 + 1, so of the nine keys read here just
    // BANNER_PARAMS_1 and BANNER_PARAMS_4 are true.
    for (int bit = 1; bit <= 256; bit <<= 1)
        EXPECT_EQ(Preferences::GetBooleanForKey("BANNER_PARAMS_" + std::to_string(bit)), bit == 1 || bit == 4) << bit;
    EXPECT_FALSE(Preferences::GetObjectForKey("BANNER_PARAMS_512").has_value());
    // The preferences hold the forced identifiers plus one (3 becomes 4, 12 becomes 13), while the
    // running system holds them as sent. A launch takes the one off again, so code that reads or
    // writes these keys directly must keep the shift.
    EXPECT_EQ(Preferences::GetIntForKey("LAST_FORCESHOW_300"), 4);
    EXPECT_EQ(Preferences::GetIntForKey("LAST_FORCEBANNER_300"), 13);
    EXPECT_EQ(system->forceshow(), 3);
    EXPECT_EQ(system->forcebanner(), 12);
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_EQ(delegate.postUpdates, 0);

    // 600 is 512 + 64 + 16 + 8. Its highest bit is 512, so a key for 512 appears and none for
    // 1024.
    system->parseBanners(Parse("<feed><response/><bannersystem params='600'/></feed>"));
    EXPECT_TRUE(Preferences::GetBooleanForKey("BANNER_PARAMS_512"));
    EXPECT_FALSE(Preferences::GetObjectForKey("BANNER_PARAMS_1024").has_value());

    // The largest value: 31 keys up to 2^30, then the loop stops.
    system->parseBanners(Parse("<feed><response/><bannersystem params='2147483647'/>"
                               "<forceshow id='99999999999'>-99999999999</forceshow></feed>"));
    EXPECT_TRUE(Preferences::GetBooleanForKey("BANNER_PARAMS_1073741824"));
    int paramKeys = 0;
    // Adds 1 for each key with the prefix. The keys written by the earlier replies are among the
    // same 31, so they do not change the count.
    for (const std::string& key : StandardPreferences().Keys())
        paramKeys += key.rfind("BANNER_PARAMS_", 0) == 0;
    EXPECT_EQ(paramKeys, 31);
    // Numbers past 32 bits saturate, and so does the stored "+ 1".
    EXPECT_EQ(Preferences::GetIntForKey("LAST_FORCESHOW_300"), INT32_MAX);
    // -99999999999 is held at INT32_MIN and then raised by one. The identifier in the line before
    // was already at INT32_MAX, so there the added one is lost.
    EXPECT_EQ(Preferences::GetIntForKey("LAST_FORCEBANNER_300"), INT32_MIN + 1);
    // The one lost in saving shows here: the launch subtracts one from the stored INT32_MAX and
    // ends one below the value the feed's reply was held at.
    EXPECT_EQ(Launch(delegate)->forceshow(), INT32_MAX - 1);
}

// Follows a full "change" reply: banners 1, 2 and 3 are replaced by 4 and 2, new images are
// written and images that no stored configuration lists are deleted.
TEST_F(BannerFeed, AChangeReplacesTheStoredBannersAndCleansTheirImages)
{
    StoreBanners(300, 640, 220, {1, 2, 3}, {"1", "1", "1"});
    // Another set's configuration keeps its own images.
    KeyedRecord other;
    // The other set is for 640 x 1136, yet listing identifier 3 is enough to keep the 640 x 220
    // image of banner 3. The cleaning goes by identifier over the sets' configurations, not by
    // size.
    other.set("key_list", KeyedTextList{"3"});
    ASSERT_TRUE(WriteKeyedArchive(Documents("storedConfig_301_640_1136"), other));
    WLRef<BannerSystem> system = Launch(delegate);
    const std::string data = Base64Png();
    // The reply names its banners in two orders, promolist 2,4 and elements 4,2, to show which
    // order goes where. The line breaks and the tab around the list and the link must be trimmed.
    system->parseBanners(Parse("<feed><response>change</response>"
                               "<promowidth value='640'>640.7</promowidth><promoheight value='220'>220</promoheight>"
                               "<promolist>\n2,4\n</promolist><promoweights>3,1</promoweights>"
                               "<banner id='4'><url>http://example.test/four</url><text><en>Four</en><de>Vier</de></text>"
                               "<data>" + data + "</data></banner>"
                               "<banner id='2'><url>\tlk:app:22\n</url><data>" + data + "</data></banner>"
                               "</feed>"));
    const BannerList stored = system->getStoredBanners();
    ASSERT_EQ(stored.size(), 2u);
    // The stored banners follow the order of the <banner> elements, while the configuration's
    // list, checked below, keeps the order of promolist.
    EXPECT_EQ(stored[0]->identifier, 4);
    EXPECT_EQ(stored[1]->identifier, 2);
    EXPECT_EQ(*stored[0]->url, "http://example.test/four");
    EXPECT_EQ(stored[0]->lang.at("de"), "Vier");
    EXPECT_TRUE(stored[1]->lang.empty());
    EXPECT_EQ(system->totalBanners(), 2);
    WLRef<BannersConfig> config = system->getStoredConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->width, 640);
    EXPECT_EQ(config->list, (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(config->weights, (std::vector<std::string>{"3", "1"}));
    // Banner 1 is in neither the new list nor the other set's, so its image goes. Image 2 is
    // listed again and image 4 came with the reply.
    EXPECT_FALSE(IsFileAtPath(Documents(ImageName(1, 640, 220))));
    EXPECT_TRUE(IsFileAtPath(Documents(ImageName(2, 640, 220))));
    EXPECT_TRUE(IsFileAtPath(Documents(ImageName(3, 640, 220)))); // the other set lists it
    EXPECT_TRUE(IsFileAtPath(Documents(ImageName(4, 640, 220))));
    EXPECT_EQ(Preferences::GetIntForKey("KEY_CURRENT_BANNER_ID_300"), 0);
    EXPECT_EQ(delegate.postUpdates, 1);
    // The next launch starts the rotation over the new banners.
    WLRef<BannerSystem> next = Launch(delegate);
    // Read through a new system, so the order and the trimmed link come from the archive on disk
    // and not from the objects the reply created.
    EXPECT_EQ(next->currentBanner()->identifier, 4);
    EXPECT_EQ(*next->bannersList()[1]->url, "lk:app:22");
}

// Sends replies that are incomplete, malformed or carry unusable images, one after another to the
// same system. Banners 1 and 2 must outlast them with their images.
TEST_F(BannerFeed, HostileRepliesChangeNothingTheyShouldNot)
{
    StoreBanners(300, 640, 220, {1, 2}, {"1", "1"});
    Preferences::SetInt(1, "KEY_CURRENT_WEIGHT_300");
    WLRef<BannerSystem> system = Launch(delegate);
    const std::string config = "<promowidth value='640'>640</promowidth><promoheight value='220'>220</promoheight>"
                               "<promolist>1,2</promolist><promoweights>1,1</promoweights>";
    // Reads the archive anew at each call, so the check sees what is on disk after each reply.
    auto storedIds = [&]() {
        std::vector<int> ids;
        for (const WLRef<Banner>& b : system->getStoredBanners())
            ids.push_back(b->identifier);
        return ids;
    };
    // A copy of the archive's raw bytes. Comparing identifiers alone would miss a rewrite that
    // keeps banners 1 and 2 but changes something else.
    const std::vector<uint8_t> stored = [&]() {
        std::vector<uint8_t> bytes;
        WLReadFile(Documents("storedBanners_300_640_220"), bytes);
        return bytes;
    }();
    // The fourth reply has four banners, each faulty in its own way: data that is not Base64, just
    // the six-byte signature of a GIF, no url, and an identifier that promolist does not name. In
    // the last two replies promolist still names 1 and 2, so the stored banners stay when the sent
    // ones are refused.
    const std::string replies[] = {
        "<feed><change/>" + config + "</feed>",                        // no "response"
        "<feed><response> change</response><ptq_game_parameter_blank>1</ptq_game_parameter_blank>" + config +
            "</feed>", // a blank before the word: parameters only
        "<feed><response>change</response><promolist>1</promolist></feed>", // configuration children missing
        "<feed><response>change</response>" + config +
            "<banner id='2'><url>http://x.test</url><data>!!!*</data></banner>"
            "<banner id='1'><url>http://x.test</url><data>" + Base64EncodeData(reinterpret_cast<const uint8_t*>("GIF89a"), 6) +
            "</data></banner><banner id='2'><data>" + Base64Png() + "</data></banner>"
            "<banner id='99999999999'><url>http://x.test</url><data>" + Base64Png() + "</data></banner></feed>",
        // A JPEG cut to a tenth and a PNG whose header claims 30000 x 30000 are no images.
        "<feed><response>change</response>" + config + "<banner id='1'><url>http://x.test</url><data>" +
            Base64Of(imagefixture::TruncatedJpeg()) + "</data></banner><banner id='2'><url>http://x.test</url><data>" +
            Base64Of(imagefixture::PngClaiming(30000, 30000)) + "</data></banner></feed>",
    };
    for (const std::string& reply : replies)
    {
        system->parseBanners(Parse(reply));
        EXPECT_EQ(storedIds(), (std::vector<int>{1, 2})) << reply;
        std::vector<uint8_t> now;
        WLReadFile(Documents("storedBanners_300_640_220"), now);
        // A reply with banners goes as far as storing and may write the archive again, so just its
        // identifiers are compared. The other three must leave the file identical byte for byte.
        // The shared configuration text does not contain "<banner", so the search tells the two
        // kinds apart.
        if (reply.find("<banner") == std::string::npos)
        {
            EXPECT_EQ(now, stored) << reply;
        }
        EXPECT_TRUE(IsFileAtPath(Documents(ImageName(1, 640, 220))));
        EXPECT_TRUE(IsFileAtPath(Documents(ImageName(2, 640, 220))));
    }
    EXPECT_EQ(delegate.postUpdates, 2); // only the replies with banners got as far as storing
    std::vector<uint8_t> image;
    EXPECT_TRUE(WLReadFile(Documents(ImageName(1, 640, 220)), image));
    // Two replies offered other data for banner 1, a GIF signature and a cut JPEG; neither
    // replaced the stored picture.
    EXPECT_EQ(image, png);
    EXPECT_EQ(Preferences::GetIntForKey("ptq_game_parameter_blank"), 1);
    // The unlisted banner of an identifier past 32 bits was not kept, nor its image.
    EXPECT_FALSE(IsFileAtPath(Documents(ImageName(INT32_MAX, 640, 220))));

    // Truncated, garbage and other-version archives read as none.
    std::vector<uint8_t> bytes;
    // The assertion also guards the cuts below: with an empty vector, bytes.size() - 1 would wrap
    // round to a huge length.
    ASSERT_TRUE(WLReadFile(Documents("storedBanners_300_640_220"), bytes));
    // The cuts fall at nothing at all, inside the four-letter signature, right after the version
    // byte, in the middle, and one byte before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(5), bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(DecodeKeyedArchive(bytes.data(), cut)) << cut;
    std::vector<uint8_t> other = bytes;
    // Byte 4 follows the signature "RKAR" and holds the version, which is 1 in archives that
    // decode.
    other[4] = 2;
    EXPECT_FALSE(DecodeKeyedArchive(other.data(), other.size()));
    // One byte too many is refused as well: an archive has to end exactly where its content does.
    bytes.push_back(0);
    EXPECT_FALSE(DecodeKeyedArchive(bytes.data(), bytes.size()));
    // A correct signature and version, then a four-byte field at its maximum with nothing behind
    // it. The decoder must fail here and not trust the number.
    const uint8_t huge[] = {'R', 'K', 'A', 'R', 1, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(DecodeKeyedArchive(huge, sizeof(huge)));
}

// A banner's image, fetched or stored, goes through the checked reader with
// the screen's budget (a stored one by its header): hostile files are no
// banner and cost no memory, a stored one as large as the largest screen is
// still valid, no larger.
TEST_F(BannerFeed, HostileAndOversizedImagesAreNoBanners)
{
    const BannerSize size{640, 220};
    // Builds a one-banner feed element around the given image bytes, so each picture takes the
    // same way in as a fetched one.
    auto parse = [&](const std::vector<uint8_t>& bytes) {
        return Banner::parse(Parse("<banner id='4'><url>http://x.test</url><data>" + Base64Of(bytes) +
                                   "</data></banner>"),
                             size);
    };
    // A small sound picture gives a banner whose image file exists. The loops below overwrite that
    // file to test the check on stored images.
    const WLRef<Banner> stored = parse(imagefixture::ValidGreyPng(8, 8));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->valid());
    for (const imagefixture::Bomb& bomb : imagefixture::HeaderBombs())
    {
        // Both start as true, so an image counts as refused only if the code in the measured block
        // has really said so.
        bool fetched = true, valid = true;
        // One measurement spans both ways in, the fetched image and the stored one, so the limit
        // of 10 << 20 bytes (10 MB) holds for the two together.
        const size_t growth = imagefixture::PeakResidentGrowth([&] {
            fetched = bool(parse(bomb.bytes));
            WLWriteFileAtomically(stored->getImagePath(), bomb.bytes.data(), bomb.bytes.size());
            valid = stored->valid();
        });
        EXPECT_FALSE(fetched) << bomb.name;
        // A stored image is checked by its header (it is decoded when shown):
        // one cut after a sound header passes.
        EXPECT_EQ(valid, std::string(bomb.name) == "baseline JPEG cut and closed with a marker") << bomb.name;
        EXPECT_LT(growth, size_t(10) << 20) << bomb.name;
    }
    // The sizes lie on both sides of the limit. A picture of 2048 x 1536 passes either way round.
    // 2049 x 8 has few pixels but one side too long, and 1537 x 2048 has no side above 2048 but
    // fits in neither orientation.
    const struct
    {
        uint32_t width, height;
        bool valid;
    } sizes[] = {{1536, 2048, true}, {2048, 1536, true}, {2049, 8, false}, {1537, 2048, false}};
    for (const auto& c : sizes)
    {
        const std::vector<uint8_t> png = imagefixture::ValidGreyPng(c.width, c.height);
        EXPECT_EQ(bool(parse(png)), c.valid) << c.width;
        // The same file is replaced for each size, so valid() has to look at the disk again and
        // not reuse an earlier answer.
        WLWriteFileAtomically(stored->getImagePath(), png.data(), png.size());
        EXPECT_EQ(stored->valid(), c.valid) << c.width;
    }
}

// A reply stores at most kMaxBannersPerSet banners, the first in its order;
// the rest are not decoded nor written.
TEST_F(BannerFeed, ASetKeepsAtMostItsCapOfBanners)
{
    WLRef<BannerSystem> system = Launch(delegate);
    const std::string data = Base64Png();
    // Eight banners more than the cap. promolist and promoweights name them all, so the cap is the
    // one reason for a banner to be left out.
    const int offered = int(kMaxBannersPerSet) + 8;
    std::string list, weights, banners;
    for (int id = 1; id <= offered; ++id)
    {
        list += (id > 1 ? "," : "") + std::to_string(id);
        weights += id > 1 ? ",1" : "1";
        banners += "<banner id='" + std::to_string(id) + "'><url>http://example.test/</url><data>" + data +
                   "</data></banner>";
    }
    system->parseBanners(Parse("<feed><response>change</response><promowidth value='640'>640</promowidth>"
                               "<promoheight value='220'>220</promoheight><promolist>" + list +
                               "</promolist><promoweights>" + weights + "</promoweights>" + banners + "</feed>"));
    const BannerList stored = system->getStoredBanners();
    // Asserted and not just expected, since front() and back() on an empty list would be
    // undefined.
    ASSERT_EQ(stored.size(), kMaxBannersPerSet);
    EXPECT_EQ(stored.front()->identifier, 1);
    EXPECT_EQ(stored.back()->identifier, int(kMaxBannersPerSet));
    // Looks at the image on either side of the cap: the last banner kept has its file, the first
    // one dropped has none.
    EXPECT_TRUE(IsFileAtPath(Documents(ImageName(int(kMaxBannersPerSet), 640, 220))));
    EXPECT_FALSE(IsFileAtPath(Documents(ImageName(int(kMaxBannersPerSet) + 1, 640, 220))));
}

// Stored banners are checked at launch by their image's header: 3,000 of a
// screen-sized picture (as an older or tampered Documents folder may hold)
// launch without decoding one, and a stored image cut after its header is
// still listed (it is decoded when shown).
TEST_F(BannerFeed, StoredBannersAreCheckedByTheirHeadersAtLaunch)
{
    // Times a call with the steady clock, which does not jump when the system time is set.
    auto seconds = [](auto&& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Measured before any banners are stored, as a baseline for the second figure. Both times are
    // recorded and not asserted, so a slow machine does not fail the test.
    RecordProperty("launch_seconds_without_banners", std::to_string(seconds([&] { SentRequest(); })));
    const std::vector<uint8_t> screen = imagefixture::ValidGreyPng(2048, 1536);
    // The picture is large in pixels but small as a file: at under 64 KB each, 3,000 of them stay
    // below about 188 MB on disk.
    ASSERT_LT(screen.size(), size_t(64) << 10);
    std::vector<int> ids;
    std::vector<std::string> weights;
    for (int id = 1; id <= 3000; ++id)
        ids.push_back(id), weights.push_back("1");
    StoreBannerSet(screen, 300, 640, 220, ids, weights);
    // The first half of the file keeps the header whole and loses picture data. It must be written
    // after StoreBannerSet, which would otherwise put the full picture back.
    const std::vector<uint8_t> cut(screen.begin(), screen.begin() + long(screen.size() / 2));
    ASSERT_TRUE(WLWriteFileAtomically(Documents(ImageName(2, 640, 220)), cut.data(), cut.size()));
    std::string target;
    size_t growth = 0;
    RecordProperty("launch_seconds", std::to_string(seconds([&] {
                       growth = imagefixture::PeakResidentGrowth([&] { target = SentRequest(); });
                   })));
    // One decode of the picture alone takes 12 MB.
    if (imagefixture::kResidentMemoryIsTheProgramsOwn)
    {
        // 2048 x 1536 pixels at 4 bytes are 12,582,912 bytes, so a limit of 8,388,608 is passed as
        // soon as one picture is decoded. The check runs just where the measured memory is the
        // program's own.
        EXPECT_LT(growth, size_t(8) << 20);
    }
    const std::string existing = QueryItem(target, "existing");
    // The 2 in this prefix is the banner with the cut image, still offered as existing.
    EXPECT_EQ(existing.rfind("1,2,3,", 0), 0u) << existing.substr(0, 20);
    // 2,999 commas separate 3,000 identifiers; a single dropped banner would lower the count.
    EXPECT_EQ(std::count(existing.begin(), existing.end(), ','), 2999);
}

TEST_F(BannerFeed, FailedDownloadsAndMalformedRepliesLeaveEverythingAsItWas)
{
    StoreBanners(300, 640, 220, {1, 2}, {"1", "1"});
    // Applied by mistake, this reply would be noticed at once: it names banner 9 without sending
    // it, which empties the stored list, and it sets a parameter.
    const std::string good = "<feed><response>change</response><ptq_game_parameter_x>1</ptq_game_parameter_x>"
                             "<promowidth value='640'>640</promowidth><promoheight value='220'>220</promoheight>"
                             "<promolist>9</promolist><promoweights>1</promoweights></feed>";
    // The first reply is a 404 whose body is the good feed, so the status alone must stop it. The
    // second loses its last 20 characters and ends inside the closing promoweights tag. The third
    // uses an entity that is not defined.
    const std::string replies[] = {"404", good.substr(0, good.size() - 20), "<feed><response>change</response>&bad;</feed>"};
    for (const std::string& reply : replies)
    {
        TestHttpServer server([&](const Request&, Connection& c) {
            if (reply == "404")
                c.Send(nettest::Response("404 Not Found", "", good));
            else
                c.Send(nettest::Response("200 OK", "Content-Type: text/xml\r\n", reply));
        });
        // Each pass has its own server, so the address is set again before the launch that uses
        // it.
        BannerSystemSettings().feedBaseAddress = server.Url("/feeder/csp?z");
        WLRef<BannerSystem> system = Launch(delegate);
        ASSERT_TRUE(nettest::PumpUntil([&] { return !system->requestInFlight(); }));
        EXPECT_EQ(system->getStoredBanners().size(), 2u) << reply;
        // Parameters stand early in the feed, before the place where the second reply breaks off.
        // Their absence shows that nothing is applied from a document that does not parse as a
        // whole.
        EXPECT_FALSE(Preferences::GetObjectForKey("ptq_game_parameter_x").has_value()) << reply;
    }
    // A refused connection: the marker clears too.
    BannerSystemSettings().feedBaseAddress = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/feeder/csp?z";
    WLRef<BannerSystem> refused = Launch(delegate);
    ASSERT_TRUE(nettest::PumpUntil([&] { return !refused->requestInFlight(); }));
    EXPECT_EQ(refused->getStoredBanners().size(), 2u);

    // A good reply through the same path is applied.
    TestHttpServer server([&](const Request&, Connection& c) { c.Send(nettest::Response("200 OK", "", good)); });
    BannerSystemSettings().feedBaseAddress = server.Url("/feeder/csp?z");
    WLRef<BannerSystem> system = Launch(delegate);
    ASSERT_TRUE(nettest::PumpUntil([&] { return !system->requestInFlight(); }));
    // The list now names just banner 9 and no such banner came with the reply, so banners 1 and 2
    // are dropped and nothing takes their place.
    EXPECT_EQ(system->getStoredBanners().size(), 0u);
    EXPECT_EQ(Preferences::GetIntForKey("ptq_game_parameter_x"), 1);
    system->requestBanners(); // one request at a time
    EXPECT_TRUE(system->requestInFlight());
    // Called while the request before it is still running, so it sends nothing. The server sees
    // two requests: the one from the launch and the one from the first call.
    system->requestBanners();
    ASSERT_TRUE(nettest::PumpUntil([&] { return !system->requestInFlight(); }));
    // Pumps a little longer, so that an unwanted third request would arrive before the count is
    // taken.
    nettest::PumpFor(30);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Covers what the parameter store keeps from a feed, and then how a typed list filters banners. A
// fresh object reads each result back, so both checks go through the files.
TEST_F(BannerFeed, GameParameterStoreStartsWithTheDefaultAppList)
{
    WLRef<AdditionalParametersSystem> store = WLRef<AdditionalParametersSystem>::adopt(new AdditionalParametersSystem());
    store->init();
    EXPECT_EQ(store->path(), Documents("bannersList_additional_parameters_"));
    ASSERT_TRUE(IsFileAtPath(store->path()));
    // get_if gives null for a null pointer as well as for another type, so the assertion below
    // covers a missing key and a wrong kind of value.
    const auto* apps = std::get_if<std::vector<std::string>>(store->objectForKey("app_list"));
    ASSERT_NE(apps, nullptr);
    ASSERT_EQ(apps->size(), 23u);
    EXPECT_EQ((*apps)[0], "glow_marten");
    EXPECT_EQ((*apps)[1], "glow_marten_hd");

    // The names follow different rules. The ptq_game_parameter_ prefix is cut off, so "speed" is
    // the key. Names beginning with interstitialbannersperiod or app_list are kept whole, suffix
    // included. hidesocialnetworks must match exactly, so the "_no" form is ignored. Elements
    // without content are left out.
    store->rebuildFromNode(Parse("<r><ptq_game_parameter_speed>4</ptq_game_parameter_speed><ptq_game_parameter_empty/>"
                                 "<interstitialbannersperiod_a>60</interstitialbannersperiod_a>"
                                 "<hidesocialnetworks value='1'/><hidesocialnetworks_no value='1'/>"
                                 "<hide-coppa-popup>yes</hide-coppa-popup><app_list_x><a>p</a><a/></app_list_x></r>"),
                           {});
    WLRef<AdditionalParametersSystem> reloaded = WLRef<AdditionalParametersSystem>::adopt(new AdditionalParametersSystem());
    reloaded->init();
    EXPECT_EQ(std::get<std::string>(*reloaded->objectForKey("speed")), "4");
    EXPECT_EQ(reloaded->objectForKey("empty"), nullptr);
    EXPECT_EQ(std::get<std::string>(*reloaded->objectForKey("interstitialbannersperiod_a")), "60");
    EXPECT_EQ(std::get<std::string>(*reloaded->objectForKey("hidesocialnetworks")), "1");
    EXPECT_EQ(reloaded->objectForKey("hidesocialnetworks_no"), nullptr);
    EXPECT_EQ(std::get<std::string>(*reloaded->objectForKey("hide-coppa-popup")), "yes");
    EXPECT_EQ(std::get<std::vector<std::string>>(*reloaded->objectForKey("app_list_x")), std::vector<std::string>{"p"});
    // The rebuild replaced the whole store, default app list included, and a later init does not
    // bring the default back when a stored file exists.
    EXPECT_EQ(reloaded->objectForKey("app_list"), nullptr);

    // A typed list keeps its type's banners at its location.
    WLRef<BaseBannerSystem> list = WLRef<BaseBannerSystem>::adopt(new BaseBannerSystem());
    list->init("promo", "menu");
    // Just banner 5 meets the conditions: its type is promo and "menu" is one of its two
    // locations. Banner 6 lacks the location, 7 has another type and 8 has no url. The map turns
    // the image_id "i5" into a file path.
    list->rebuildFromNode(Parse("<r><banner type='promo' location='end,menu' id='5' weight='2' image_id='i5'>"
                                "<url>http://x.test</url><text><en>Five</en></text></banner>"
                                "<banner type='promo' location='end' id='6'><url>u</url></banner>"
                                "<banner type='other' location='menu' id='7'><url>u</url></banner>"
                                "<banner type='promo' location='menu' id='8'/></r>"),
                          {{"i5", "/img/5.png"}});
    WLRef<BaseBannerSystem> again = WLRef<BaseBannerSystem>::adopt(new BaseBannerSystem());
    again->init("promo", "menu");
    ASSERT_EQ(again->banners().size(), 1u);
    const BaseBanner& b = *again->banners()[0];
    EXPECT_EQ(b.identifier, 5);
    EXPECT_EQ(b.weight, 2);
    EXPECT_EQ(b.imgPath, "/img/5.png");
    EXPECT_EQ(b.text.at("en"), "Five");
    EXPECT_FALSE(b.fakeBanner);
    // An element that is no proper banner still yields an object, marked by fakeBanner, so a
    // caller has to look at the flag and not just at the pointer.
    EXPECT_TRUE(BaseBanner::parse(Parse("<other weight='3'/>"), "")->fakeBanner);
}
