// The game's device classes, font sizes and object lists as its scripts
// compute them: the real C# classes on the real managed runtime.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <set>
#include <string>
#include "Platform/SystemInfo.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The static boolean fields of DeviceTable that ClearFlags resets and SetFlags reads back. A flag
// left out of this list would carry over from one case to the next and would not show in any
// comparison, so a new flag in the scripts has to be added here too.
const char* const kFlags[] = {"isTablet",      "isPhone",    "tabletStandard", "tabletRetina",
                              "isIPad4",       "phoneStandard", "phoneRetina35", "phone4Inch",
                              "oldRetinaPhone", "isIPod4",    "isIPadMini"};

// The game's assemblies, loaded once for the process: the engine's, the AR
// layer's and the game's.
MonoManager* GameManager()
{
    // Kept for the life of the process. A reload that fails is reported once and not tried again,
    // because the pointer is no longer null on the next call.
    static MonoManager* manager = nullptr;
    if (manager == nullptr)
    {
        EnsureManagedRuntime();
        SetBaseFolderPath(TestDataFolder());
        manager = RAROD_NEW(MonoManager, kMemManager, kMemManager, kCreateObjectDefault);
        AssignNewInstanceID(manager);
        MonoManager::AssemblyNames names;
        // The order gives each assembly its index: GetImage(0) is the engine's and GetImage(2) the
        // game's. The three true values passed to ReloadAssembly match these three names.
        for (const char* name : {"RarodEngine.dll", "Assembly-RarodScript-firstpass.dll", "Assembly-CSharp.dll"})
            names.push_back(name);
        manager->SetAssemblyNames(names);
        EXPECT_EQ(0, manager->ReloadAssembly(std::vector<bool>(3, true)));
    }
    // Done on each call and not just the first, so the slot holds this manager even when something
    // else has been put there since.
    SetManagerSlot(kMonoManager, manager);
    return manager;
}

// Fixture that reaches the scripts through the Mono embedding calls: it writes the device flags
// and the language straight into static fields, invokes a static method and reads the result.
// Those statics belong to a runtime shared by the whole process and outlast a test, so they are
// reset both before and after each one.
class GameScripts : public testing::Test
{
  protected:
    void SetUp() override
    {
        MonoManager* manager = GameManager();
        ASSERT_NE(manager, nullptr);
        image = manager->GetImage(2);
        ASSERT_NE(image, nullptr);
        ClearFlags();
        SetLanguage(0);
    }
    void TearDown() override
    {
        ClearFlags();
        SetLanguage(0);
    }

    // Looks in the game's assembly with an empty namespace, so it finds only classes declared
    // outside any namespace. It needs the image that SetUp stores.
    MonoClass* Class(const char* name)
    {
        MonoClass* klass = mono_class_from_name(image, "", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    // Static fields belong to a class within a domain, so reading or writing them goes through the
    // class's vtable in the current domain.
    MonoVTable* Table(const char* klass) { return mono_class_vtable(mono_domain_get(), Class(klass)); }
    MonoClassField* Field(const char* klass, const char* field)
    {
        MonoClassField* found = mono_class_get_field_from_name(Class(klass), field);
        EXPECT_NE(found, nullptr) << klass << "." << field;
        return found;
    }
    void SetFlag(const char* flag, bool value)
    {
        // Mono copies the value from the address it is given, and a C# bool field takes a
        // MonoBoolean, hence the copy into a variable of that type.
        MonoBoolean v = value;
        mono_field_static_set_value(Table("DeviceTable"), Field("DeviceTable", flag), &v);
    }
    void ClearFlags()
    {
        for (const char* flag : kFlags)
            SetFlag(flag, false);
    }
    // Returns the names of the flags that are on, so comparing the whole set catches a flag set by
    // mistake as well as one that is missing.
    std::set<std::string> SetFlags()
    {
        std::set<std::string> out;
        for (const char* flag : kFlags)
        {
            MonoBoolean v = 0;
            mono_field_static_get_value(Table("DeviceTable"), Field("DeviceTable", flag), &v);
            if (v)
                out.insert(flag);
        }
        return out;
    }
    void SetLanguage(int language)
    {
        mono_field_static_set_value(Table("LanguageSelector"), Field("LanguageSelector", "language"), &language);
    }
    // Each entry of args is the address of the value for a value type, but the object pointer
    // itself for a reference type. A value type comes back boxed, and a void method gives null.
    MonoObject* CallStatic(const char* klass, const char* method, int argc, void** args)
    {
        MonoMethod* m = mono_class_get_method_from_name(Class(klass), method, argc);
        EXPECT_NE(m, nullptr) << klass << "::" << method;
        // With this pointer passed to the invoke, a managed exception is stored here and fails the
        // test with the method's name.
        MonoObject* exception = nullptr;
        MonoObject* result = m != nullptr ? mono_runtime_invoke(m, nullptr, args, &exception) : nullptr;
        EXPECT_EQ(exception, nullptr) << klass << "::" << method;
        return result;
    }
    // Works only for a LayoutMetrics method that takes no argument and returns an int, since the
    // boxed result is read as one.
    int Size(const char* rule) { return *static_cast<int*>(mono_object_unbox(CallStatic("LayoutMetrics", rule, 0, nullptr))); }

    MonoImage* image = nullptr;
};

// Runs each model name through two steps, the engine's mapping to a generation number and then the
// script's Detect, so a wrong class may come from either of them.
TEST_F(GameScripts, EveryModelFallsIntoOneDeviceClass)
{
    struct Case
    {
        const char* model;
        int platform;
        std::set<std::string> flags;
    };
    const std::set<std::string> retinaTablet = {"isTablet", "tabletRetina"};
    const std::set<std::string> tallPhone = {"isPhone", "phone4Inch"};
    const Case cases[] = {
        {"iPhone2,1", 8, {"isPhone", "phoneStandard"}},
        {"iPod3,1", 8, {"isPhone", "phoneStandard"}},
        {"iPhone3,1", 8, {"isPhone", "phoneRetina35", "oldRetinaPhone"}},
        {"iPhone4,1", 8, {"isPhone", "phoneRetina35"}},
        {"iPod4,1", 8, {"isPhone", "phoneRetina35", "oldRetinaPhone", "isIPod4"}},
        {"iPhone5,1", 8, tallPhone},
        {"iPhone5,3", 8, tallPhone},
        {"iPhone6,2", 8, tallPhone},
        {"iPod5,1", 8, tallPhone},
        {"iPad1,1", 8, {"isTablet", "tabletStandard"}},
        {"iPad2,1", 8, {"isTablet", "tabletStandard"}},
        {"iPad2,5", 8, {"isTablet", "tabletStandard", "isIPadMini"}},
        {"iPad3,1", 8, retinaTablet},
        {"iPad3,4", 8, {"isTablet", "tabletRetina", "isIPad4"}},
        // Older and unknown models on the device count as retina tablets.
        {"iPhone1,1", 8, retinaTablet},
        {"iPhone1,2", 8, retinaTablet},
        {"iPod1,1", 8, retinaTablet},
        {"iPod2,1", 8, retinaTablet},
        {"iPhone9,9", 8, retinaTablet},
        {"x86_64", 8, retinaTablet},
        // In the editor an unlisted model is a 4-inch phone; listed ones keep their class.
        {"x86_64", 0, tallPhone},
        {"iPhone1,1", 0, tallPhone},
        {"iPad3,4", 0, {"isTablet", "tabletRetina", "isIPad4"}},
    };
    for (const Case& c : cases)
    {
        // Detect leaves flags that are already on, so without this the flags of earlier models
        // would pile up.
        ClearFlags();
        int generation = DeviceGenerationFromModel(c.model);
        int platform = c.platform;
        void* args[] = {&generation, &platform};
        CallStatic("DeviceTable", "Detect", 2, args);
        EXPECT_EQ(SetFlags(), c.flags) << c.model << " on platform " << c.platform;
    }
}

// A flag set beforehand survives the call: isIPod4 is still on beside the two that Detect adds.
// Callers that want a clean result have to clear the flags first.
TEST_F(GameScripts, DetectOnlySetsFlags)
{
    SetFlag("isIPod4", true);
    int generation = 12, platform = 8;
    void* args[] = {&generation, &platform};
    CallStatic("DeviceTable", "Detect", 2, args);
    EXPECT_EQ(SetFlags(), (std::set<std::string>{"isTablet", "tabletRetina", "isIPod4"}));
}

TEST_F(GameScripts, FontSizesFollowDeviceClassAndLanguage)
{
    enum Device { Phone, RetinaPhone, OldRetinaPhone, TallPhone, Tablet, RetinaTablet };
    // These numbers go unchanged into the scripts' language field, so they must match its
    // numbering. The Device values only pick a branch of the switch below.
    enum Language { EN = 0, RU = 1, ZH = 2, NL = 3, FR = 4, DE = 5, IT = 6, JA = 7, KO = 8, PT = 9, ES = 10 };
    struct Case
    {
        const char* rule;
        Device device;
        int language;
        int size;
    };
    // Each factor truncates before the next: 65 -> 40 (x0.63) -> 32 (x0.8).
    // The phone values hold for the retina phones; the non-retina phone's
    // screen has half the pixels and takes half the size.
    const Case cases[] = {
        {"ButtonCaptionFontSize", Phone, EN, 30},
        {"ButtonCaptionFontSize", Phone, RU, 18},
        {"HudNumberFontSize", Phone, EN, 32},
        {"ButtonCaptionFontSize", TallPhone, EN, 60},
        {"ButtonCaptionFontSize", RetinaTablet, EN, 120},
        {"ButtonCaptionFontSize", RetinaTablet, JA, 75},
        {"ButtonCaptionFontSize", TallPhone, RU, 37},
        {"HudNumberFontSize", TallPhone, RU, 32},
        {"HudNumberFontSize", RetinaTablet, RU, 64},
        {"HudNumberFontSize", RetinaTablet, ZH, 130},
        {"MarkerLabelFontSize", RetinaPhone, FR, 36},
        {"MarkerLabelFontSize", OldRetinaPhone, EN, 46},
        {"MarkerLabelFontSize", RetinaPhone, RU, 23},
        {"MarkerLabelFontSize", TallPhone, FR, 55},
        {"PageTextFontSize", RetinaTablet, RU, 58},
        {"PageTextFontSize", TallPhone, EN, 55},
        {"PageTextLargeFontSize", TallPhone, EN, 44},
        {"PageTextLargeFontSize", TallPhone, ZH, 34},
        {"PageTextLargeFontSize", Tablet, RU, 30},
        {"PageTextLargeFontSize", TallPhone, RU, 24},
        {"PlayPageTextFontSize", TallPhone, RU, 22},
        {"PlayPageTextFontSize", Tablet, RU, 28},
        {"PlayPageTextFontSize", TallPhone, IT, 38},
        {"PopupMessageFontSize", TallPhone, PT, 32},
        {"PopupButtonFontSize", RetinaTablet, ZH, 69},
        {"ImageTitleFontSize", TallPhone, FR, 33},
        {"ImageTitleFontSize", TallPhone, RU, 17},
        {"ScanHintFontSize", TallPhone, KO, 21},
        // 130 x 0.7f is just below 91.
        {"ResultsTextFontSize", RetinaTablet, KO, 90},
        {"ResultsTextFontSize", TallPhone, EN, 65},
        {"GetImageButtonFontSize", TallPhone, RU, 20},
        {"SequenceButtonFontSize", TallPhone, NL, 54},
        {"SequenceButtonFontSize", TallPhone, RU, 29},
        {"SequenceHighlightFontSize", TallPhone, JA, 33},
        {"SmallTextFontSize", TallPhone, DE, 46},
        {"SmallTextFontSize", TallPhone, JA, 23},
        {"ChoiceButtonFontSize", TallPhone, ES, 39},
        {"ChoiceButtonFontSize", TallPhone, RU, 30},
        {"HeadingFontSize", RetinaTablet, EN, 120},
        {"BodyFontSize", TallPhone, RU, 22},
        {"PageTitleFontSize", TallPhone, ZH, 37},
    };
    for (const Case& c : cases)
    {
        ClearFlags();
        switch (c.device)
        {
        case Phone: SetFlag("isPhone", true), SetFlag("phoneStandard", true); break;
        case RetinaPhone: SetFlag("isPhone", true), SetFlag("phoneRetina35", true); break;
        // Carries phoneRetina35 as well, the same pair that Detect gives iPhone3,1.
        case OldRetinaPhone:
            SetFlag("isPhone", true), SetFlag("phoneRetina35", true), SetFlag("oldRetinaPhone", true);
            break;
        case TallPhone: SetFlag("isPhone", true), SetFlag("phone4Inch", true); break;
        case Tablet: SetFlag("isTablet", true), SetFlag("tabletStandard", true); break;
        case RetinaTablet: SetFlag("isTablet", true), SetFlag("tabletRetina", true); break;
        }
        SetLanguage(c.language);
        EXPECT_EQ(Size(c.rule), c.size) << c.rule << " device " << c.device << " language " << c.language;
    }
}

// The old retina phone has phoneRetina35 on too, yet gets its own prefix, so oldRetinaPhone has to
// win over it. With no flag set the prefix falls back to the phone's.
TEST_F(GameScripts, DevicePathPrefixesShareOneForThreeClasses)
{
    struct Case
    {
        std::set<std::string> flags;
        const char* prefix;
    };
    const Case cases[] = {{{"isPhone", "phoneStandard"}, "Phone/"},
                          {{"isPhone", "phoneRetina35"}, "Phone/"},
                          {{"isPhone", "phone4Inch"}, "Phone/"},
                          {{"isPhone", "phoneRetina35", "oldRetinaPhone"}, "PhoneRetina/"},
                          {{"isTablet", "tabletStandard"}, "Tablet/"},
                          {{"isTablet", "tabletRetina"}, "TabletRetina/"},
                          {{}, "Phone/"}};
    for (const Case& c : cases)
    {
        ClearFlags();
        for (const std::string& flag : c.flags)
            SetFlag(flag.c_str(), true);
        MonoString* prefix = reinterpret_cast<MonoString*>(CallStatic("ResourceTextureHolder", "DevicePathPrefix", 0, nullptr));
        // Mono allocates this copy and the caller frees it with mono_free. The check in between is
        // an EXPECT, which does not return early, so the free is reached.
        char* text = mono_string_to_utf8(prefix);
        EXPECT_STREQ(text, c.prefix);
        mono_free(text);
    }
}

// Lists 1200 objects and expects two log messages: entries 0 to 500 in the first, which is 501
// lines, and entries 501 to 1199 in the second, which is 699.
TEST_F(GameScripts, ALongObjectListIsLoggedInTwoParts)
{
    std::vector<TextAsset*> assets;
    for (int i = 0; i < 1200; ++i)
    {
        TextAsset* asset = static_cast<TextAsset*>(
            CreateObjectOfClass(CLASS_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
        // The name gives each log line the text ": Text " after its index, which the counting
        // below relies on.
        asset->SetName(("Text " + std::to_string(i)).c_str());
        assets.push_back(asset);
    }
    MonoClass* textAsset = mono_class_from_name(GameManager()->GetImage(0), "RarodEngine", "TextAsset");
    ASSERT_NE(textAsset, nullptr);
    // A System.Type is a reference type, so the object goes in directly and not by address.
    void* args[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(textAsset))};
    // Each log write reaches the log callback once.
    static std::vector<std::string> parts;
    // The vector is static so that the lambda can use it without a capture, and so it keeps its
    // contents if the test runs again in the same process.
    parts.clear();
    {
        ReportCapture capture;
        SetLogMessageCallback([](const std::string& message, const std::string&, int) { parts.push_back(message); },
                              false);
        CallStatic("ResourceInspector", "ListObjects", 1, args);
        // Removed before anything else is logged, so parts holds only what was written while the
        // callback was set.
        SetLogMessageCallback(nullptr, false);
    }
    // Comes before the assertions because a failed ASSERT returns from the test and would leave
    // the 1200 objects alive.
    for (TextAsset* asset : assets)
        DestroyObjectNow(asset);

    ASSERT_EQ(parts.size(), 2u);
    auto lines = [](const std::string& text) {
        int n = 0;
        for (size_t p = text.find(": Text "); p != std::string::npos; p = text.find(": Text ", p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(lines(parts[0]), 501);
    EXPECT_EQ(parts[0].find("0: Text "), 0u) << parts[0].substr(0, 40);
    // The leading line break ties the match to a whole index at the start of a line.
    EXPECT_NE(parts[0].find("\n500: Text "), std::string::npos);
    EXPECT_EQ(lines(parts[1]), 699);
    // The numbering runs on from the first part instead of starting again at 0.
    EXPECT_EQ(parts[1].find("501: Text "), 0u) << parts[1].substr(0, 40);
    EXPECT_NE(parts[1].find("\n1199: Text "), std::string::npos);
}
} // namespace
