// Styles, offsets, skins, contents and layout elements from real C# on the
// real runtime, through the registered internal calls.
#include <cmath>
#include <mono/metadata/mono-gc.h>
#include <cstddef>
#include <string>
#include <vector>
#include "Runtime/Filters/Tests/TextLayoutTestSupport.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// A null value alone does not mean failure, since a method may return null, so the exception name
// has to be checked as well.
struct Outcome
{
    MonoObject* value = nullptr;
    std::string exception; // the thrown class's name, empty when none
};

// Opens the probe assembly on first use and keeps its image for later calls. The style and event
// calls are registered before the assembly is opened, so they are in place when the first probe
// method runs.
MonoImage* ProbeImage()
{
    static MonoImage* image = nullptr;
    SharedLoadedManager();
    if (image == nullptr)
    {
        AddInternalCallGroup(&RegisterGUIStyleBindings);
        // The probes set the current event.
        AddInternalCallGroup(&RegisterGUIEventBindings);
        const std::string path = TestManagedFolder() + "/GUITestScripts.dll";
        MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
        EXPECT_NE(nullptr, assembly) << path;
        image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

// Runs a static method when self is null. Value types go into args as addresses and references as
// the objects themselves. The exception slot makes Mono hand a thrown exception back here, where
// it is reduced to its class name without the namespace. A missing method fails the test and gives
// an empty outcome.
Outcome Invoke(MonoMethod* method, void* self, std::vector<void*> args)
{
    Outcome outcome;
    EXPECT_NE(nullptr, method);
    if (method == nullptr)
        return outcome;
    MonoObject* thrown = nullptr;
    outcome.value = mono_runtime_invoke(method, self, args.data(), &thrown);
    if (thrown != nullptr)
        outcome.exception = mono_class_get_name(mono_object_get_class(thrown));
    return outcome;
}

Outcome Probe(const char* name, std::vector<void*> args = {})
{
    MonoClass* probe = mono_class_from_name(ProbeImage(), "", "GUIStyleProbe");
    // The method is found by name and argument count alone, so probe overloads with the same
    // number of parameters could not be told apart.
    MonoMethod* method = probe ? mono_class_get_method_from_name(probe, name, int(args.size())) : nullptr;
    EXPECT_NE(nullptr, method) << name;
    return Invoke(method, nullptr, std::move(args));
}

// An engine-assembly method by its description ("GUIContent:TempText (string)").
Outcome Engine(const char* description, void* self, std::vector<void*> args = {})
{
    // Called for its side effect: engine methods reach native code through the internal calls that
    // ProbeImage registers.
    ProbeImage();
    // The description includes the parameter types, which picks one exact overload. It is only
    // needed for the search and is freed straight after it.
    MonoMethodDesc* desc = mono_method_desc_new((std::string("RarodEngine.") + description).c_str(), true);
    MonoMethod* method = mono_method_desc_search_in_image(desc, SharedLoadedManager()->GetImage(0));
    mono_method_desc_free(desc);
    EXPECT_NE(nullptr, method) << description;
    return Invoke(method, self, std::move(args));
}

std::string Text(MonoObject* value)
{
    // The cast is unchecked, so this may only be given strings or null.
    return value != nullptr ? ManagedStringToEngineString(reinterpret_cast<MonoString*>(value)).c_str() : "(null)";
}

// T must have the memory layout of the managed value type, because the boxed bytes are read
// directly as a T. When there is no object, a default T is returned, so a call that threw shows up
// as a failed check and not as a crash.
template <class T> T Unbox(const Outcome& outcome)
{
    EXPECT_EQ("", outcome.exception);
    return outcome.value != nullptr ? *static_cast<T*>(mono_object_unbox(outcome.value)) : T();
}

std::string TextOf(const Outcome& outcome)
{
    EXPECT_EQ("", outcome.exception);
    return Text(outcome.value);
}

// Objects passed to Keep live until TearDown, which destroys them in reverse order of creation, so
// an object may depend on those kept before it.
class GUIStyleBindingTest : public IMGUIPassTest
{
protected:
    void SetUp() override
    {
        IMGUIPassTest::SetUp();
        RegisterCountingTextureDrawer();
        ASSERT_NE(nullptr, ProbeImage());
        // Skins made with new need their script, as the built-in "GUISkin" one.
        MonoScript* script = Keep(RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault));
        AssignNewInstanceID(script);
        script->SetNames("GUISkin", "RarodEngine", "RarodEngine.dll");
        // The class is looked up from the names set just above, so the names have to come first,
        // and the script is registered once it has its class.
        script->ResolveClass();
        SharedLoadedManager()->RegisterScript(script);
    }
    void TearDown() override
    {
        // The script last, after the skins made over it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        // The styles the probes dropped free their native records now, not
        // never (the runtime does not finalize at exit).
        mono_gc_collect(mono_gc_max_generation());
        MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
        if (MonoMethod* wait = gc ? mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr)
            mono_runtime_invoke(wait, nullptr, nullptr, nullptr);
        TextMeshLayout::PurgeAll();
        IMGUIPassTest::TearDown();
    }
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    // Gives a script a real texture, two by two pixels, whose native object is released with the
    // other kept ones.
    MonoObject* NewTexture()
    {
        Texture2D* texture = Keep(CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad));
        texture->AllocateImage(2, 2, kTexFormatRGBA32, 0, 1, 0);
        return ManagedWrapperOf(texture);
    }
    // Reads the native pointer stored inside the managed style. The reference is good only while
    // that style is alive, which is why the tests hold a GC handle around its use.
    static GUIStyle& NativeStyle(MonoObject* style) { return *static_cast<GUIStyle*>(*ManagedNativeSlot(style)); }

    std::vector<Object*> m_Objects;
};

// Four floats in the order of the managed rectangle, so that one can be passed by address and a
// result unboxed straight into it.
struct Rect4
{
    float x, y, width, height;
};
} // namespace

TEST_F(GUIStyleBindingTest, RectOffsetGrowsAndShrinksRectangles)
{
    int l = 1, r = 2, t = 3, b = 4;
    Rect4 rect{10, 10, 100, 50};
    // Growing moves the corner out by left and top and adds both sides to the size: x 10 - 1 = 9,
    // y 10 - 3 = 7, width 100 + 1 + 2 = 103, height 50 + 3 + 4 = 57. Shrinking does the reverse:
    // 11, 13, 97 and 43.
    const Rect4 grown = Unbox<Rect4>(Probe("AddToRect", {&l, &r, &t, &b, &rect}));
    EXPECT_EQ((std::vector<float>{9, 7, 103, 57}), (std::vector<float>{grown.x, grown.y, grown.width, grown.height}));
    const Rect4 shrunk = Unbox<Rect4>(Probe("RemoveFromRect", {&l, &r, &t, &b, &rect}));
    EXPECT_EQ((std::vector<float>{11, 13, 97, 43}),
              (std::vector<float>{shrunk.x, shrunk.y, shrunk.width, shrunk.height}));
}

TEST_F(GUIStyleBindingTest, EveryWrappedCallOnACleanedUpRecordRaisesNullReference)
{
    Font* font = Keep(MakeTestStaticFont());
    // The script catches the exceptions itself, as TextOf would fail on one that escaped.
    EXPECT_EQ("", TextOf(Probe("CleanedUpCalls", {NewTexture(), ManagedWrapperOf(font)})));
    // A null style pointer raises too.
    void* nullStyle = nullptr;
    float width = 10;
    EXPECT_EQ("NullReferenceException",
              Engine("GUIStyle:Internal_CalcHeight (intptr,RarodEngine.GUIContent,single)", nullptr,
                     {&nullStyle, nullptr, &width})
                  .exception);
}

TEST_F(GUIStyleBindingTest, CursorFlashSpeedIsThePlatformPeriod)
{
    EXPECT_EQ(2.0f, Unbox<float>(Probe("FlashSpeed")));
}

TEST_F(GUIStyleBindingTest, BuiltinSkinIsSlotZeroAndOtherSlotsAreNull)
{
    MonoClass* skinClass = mono_class_from_name(SharedLoadedManager()->GetImage(0), "RarodEngine", "GUISkin");
    MonoObject* type = reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(skinClass)));
    // Slot 0 is the built-in skin resource, here a live skin under its reserved ID.
    const bool ownsPersistentManager = PersistentManagerInstanceIfAny() == nullptr;
    if (ownsPersistentManager)
        CreatePathNamePersistentManager();
    BuiltinResourceTable& table = ResourceManagerInstance();
    const bool wasReady = table.IsReady();
    if (!wasReady)
        table.RegisterBuiltinResources();
    const BuiltinResourceTable::Entry* entry = table.Find("GameSkin/GameSkin.guiskin", CLASS_MonoBehaviour);
    ASSERT_NE(nullptr, entry);
    MonoObject* skin = Probe("NewSkin").value;
    ASSERT_NE(nullptr, skin);
    // A pinned handle: the skin is held here only by a raw pointer, which must stay alive and at
    // the same address for the comparison with the loaded skin.
    uint32_t handle = mono_gchandle_new(skin, true);
    Object* native = ManagedObjectToNative(skin);
    ASSERT_NE(nullptr, native);
    // The native object leaves the map under its old ID before the ID changes and enters again
    // under the reserved one; otherwise the map would keep an entry under the old ID. The managed
    // side stores the ID too and has to follow.
    UnregisterObject(native);
    native->SetInstanceID(entry->instanceID);
    RegisterObjectInMap(native);
    SetManagedObjectInstanceID(skin, entry->instanceID);
    int zero = 0;
    // The loaded skin must be the same managed object, not a second wrapper over the same native
    // one.
    EXPECT_EQ(skin, Engine("GUIUtility:Internal_LoadSkin (int,System.Type)", nullptr, {&zero, type}).value);

    // Near and far slots on both sides of zero give null without an exception, so a slot number
    // needs no range check by the caller.
    for (int slot : {1, 2, -1, 3, 1000000, -1000000})
    {
        const Outcome outcome = Engine("GUIUtility:Internal_LoadSkin (int,System.Type)", nullptr, {&slot, type});
        EXPECT_EQ("", outcome.exception) << slot;
        EXPECT_EQ(nullptr, outcome.value) << slot;
    }
    // The native object goes while the handle still holds its managed half, and before the table
    // that reserved its ID is cleared.
    DestroyObjectNow(native);
    mono_gchandle_free(handle);
    if (!wasReady)
        table.Clear();
    if (ownsPersistentManager)
        ReleasePersistentManager();
}

TEST_F(GUIStyleBindingTest, StateWrappersAreCachedAndWriteTheNativeRecord)
{
    MonoObject* style = Probe("NewStyle").value;
    ASSERT_NE(nullptr, style);
    // The style is used across several calls while native code has just a raw pointer to it, so
    // the handle keeps it from being collected or moved in between.
    uint32_t handle = mono_gchandle_new(style, true);
    EXPECT_TRUE(Unbox<MonoBoolean>(Probe("SameNormal", {style})));
    ColorRGBAf red(1, 0, 0, 1);
    Probe("SetNormalTextColor", {style, &red});
    // The colour was set through the managed state wrapper and is read here from the native style,
    // so the wrapper writes through and does not keep its own value.
    EXPECT_EQ(red, NativeStyle(style).m_States[GUIStyle::kNormal].textColor);
    mono_gchandle_free(handle);

    EXPECT_EQ("own source source untouched copy set", TextOf(Probe("CopyIsIndependent", {NewTexture()})));
}

TEST_F(GUIStyleBindingTest, SkinTableFindsSlotsAndCustomStylesIgnoringCase)
{
    EXPECT_EQ("slot,button,custom,empty name,kept,rebuilt", TextOf(Probe("SkinLookups")));
    EXPECT_EQ(20, Unbox<int32_t>(Probe("DistinctDefaults")));
}

TEST_F(GUIStyleBindingTest, MissingStyleGivesTheErrorStyleAndOneWarning)
{
    LogCapture log;
    EXPECT_EQ("stretches 1,0,0,1", TextOf(Probe("MissingStyle")));
    // The warning names the style, the skin, whose name is empty here, and the type of the current
    // event.
    EXPECT_EQ(1, log.Count("Unable to find style 'nothing here' in skin '' during LayoutPass"));
}

TEST_F(GUIStyleBindingTest, CursorBlinksEachSecondAfterTheLastInput)
{
    ColorRGBAf white(1, 1, 1, 1);
    struct Case
    {
        double now, offset;
        float speed;
        bool shown;
    };
    // At speed 2 the cursor shows for the first half of each period since the last input: 0.9
    // seconds is shown, 1.1 and 1.9 are hidden, and 2.2 is 0.2 into the next period, so shown
    // again. Speed 0 turns blinking off: 1.5 seconds would be hidden at speed 2 but is shown.
    for (const Case& c : {Case{10.0, 10.0, 2.0f, true}, Case{10.9, 10.0, 2.0f, true}, Case{11.1, 10.0, 2.0f, false},
                          Case{11.9, 10.0, 2.0f, false}, Case{12.2, 10.0, 2.0f, true}, Case{13.5, 10.0, 0.0f, true},
                          Case{11.5, 10.0, 0.0f, true}})
    {
        double now = c.now, offset = c.offset;
        float speed = c.speed;
        const ColorRGBAf color =
            Unbox<ColorRGBAf>(Engine("GUIStyle:CursorColorAt (double,double,single,RarodEngine.Color)", nullptr,
                                     {&now, &offset, &speed, &white}));
        // A hidden cursor is returned as a fully transparent colour, so the caller can draw with
        // the result either way.
        EXPECT_EQ(c.shown ? white : ColorRGBAf(0, 0, 0, 0), color) << c.now << " at speed " << c.speed;
    }
}

TEST_F(GUIStyleBindingTest, DrawRecordsMatchTheNativeLayoutFieldByField)
{
    MonoImage* engine = SharedLoadedManager()->GetImage(0);
    struct Field
    {
        const char* name;
        size_t offset;
    };
    // The two sides see these records as the same raw memory, so a field added, moved or resized
    // on one side only would make the other read wrong bytes. The size check also catches a field
    // added at the end, which no listed offset would show.
    auto check = [&](const char* className, size_t size, std::vector<Field> fields) {
        MonoClass* klass = mono_class_from_name(engine, "RarodEngine", className);
        ASSERT_NE(nullptr, klass) << className;
        EXPECT_EQ(int(size), mono_class_value_size(klass, nullptr)) << className;
        for (const Field& f : fields)
        {
            // An ASSERT in this lambda leaves just the lambda, so a fault in the first record does
            // not stop the check of the second.
            MonoClassField* field = mono_class_get_field_from_name(klass, f.name);
            ASSERT_NE(nullptr, field) << f.name;
            // Offsets of a boxed value type count the object header.
            EXPECT_EQ(f.offset, size_t(mono_field_get_offset(field)) - sizeof(MonoObject)) << className << "." << f.name;
        }
    };
    check("Internal_DrawArguments", sizeof(InternalDrawArguments),
          {{"target", offsetof(InternalDrawArguments, target)},
           {"position", offsetof(InternalDrawArguments, position)},
           {"isHover", offsetof(InternalDrawArguments, isHover)},
           {"isActive", offsetof(InternalDrawArguments, isActive)},
           {"on", offsetof(InternalDrawArguments, on)},
           {"hasKeyboardFocus", offsetof(InternalDrawArguments, hasKeyboardFocus)}});
    using S = InternalDrawWithTextSelectionArguments;
    check("Internal_DrawWithTextSelectionArguments", sizeof(S),
          {{"target", offsetof(S, target)},
           {"position", offsetof(S, position)},
           {"firstPos", offsetof(S, firstPos)},
           {"lastPos", offsetof(S, lastPos)},
           {"cursorColor", offsetof(S, cursorColor)},
           {"selectionColor", offsetof(S, selectionColor)},
           {"isHover", offsetof(S, isHover)},
           {"isActive", offsetof(S, isActive)},
           {"on", offsetof(S, on)},
           {"hasKeyboardFocus", offsetof(S, hasKeyboardFocus)},
           {"drawSelectionAsComposition", offsetof(S, drawSelectionAsComposition)}});
}

TEST_F(GUIStyleBindingTest, ContentHintsAndSharedTemporaries)
{
    MonoObject* none = nullptr;
    MonoClass* contentClass = mono_class_from_name(SharedLoadedManager()->GetImage(0), "RarodEngine", "GUIContent");
    // The class's statics exist once its static constructor has run.
    MonoVTable* contentStatics = mono_class_vtable(mono_domain_get(), contentClass);
    mono_runtime_class_init(contentStatics);
    mono_field_static_get_value(contentStatics, mono_class_get_field_from_name(contentClass, "none"), &none);
    ASSERT_NE(nullptr, none);
    // Zero is the hash of a content with nothing in it, and a null text counts as nothing.
    EXPECT_EQ(0, Unbox<int32_t>(Engine("GUIContent:HintHash ()", none)));
    MonoObject* withNull = Engine("GUIContent:TempText (string)", nullptr, {nullptr}).value;
    EXPECT_EQ(0, Unbox<int32_t>(Engine("GUIContent:HintHash ()", withNull)));

    MonoString* first = CreateManagedStringFromUtf8("first");
    MonoString* second = CreateManagedStringFromUtf8("second");
    MonoObject* a = Engine("GUIContent:TempText (string)", nullptr, {first}).value;
    MonoObject* b = Engine("GUIContent:TempText (string)", nullptr, {second}).value;
    // Both calls return one shared object, and the second has overwritten the text set by the
    // first. A temporary content must therefore be used before the next is asked for, never kept.
    EXPECT_EQ(a, b);
    EXPECT_EQ("second", TextOf(Engine("GUIContent:GetText ()", b)));
    EXPECT_NE(0, Unbox<int32_t>(Engine("GUIContent:HintHash ()", b)));

    // An empty array is a valid input and gives an empty array, whereas a null one raises.
    MonoArray* empty = mono_array_new(mono_domain_get(), mono_get_string_class(), 0);
    const Outcome texts = Engine("GUIContent:TempTexts (string[])", nullptr, {empty});
    ASSERT_NE(nullptr, texts.value);
    EXPECT_EQ(0u, mono_array_length(reinterpret_cast<MonoArray*>(texts.value)));
    EXPECT_EQ("NullReferenceException", Engine("GUIContent:TempTexts (string[])", nullptr, {nullptr}).exception);
}

TEST_F(GUIStyleBindingTest, LayoutMeasuresAndPlacesRowsAndColumns)
{
    // In the space and margins parts a pair such as 60+50 reads as position and size. The margins
    // part has two elements 50 wide with the second starting at 60, so a gap of 10 lies between
    // them: 50 + 10 + 50 = 110.
    EXPECT_EQ("gap 124/124, stretch 100+200, space 0+20 20+280, margins 110 0+50 60+50 own 3/2, column 4/1, "
              "atleast 50/50, round 0+34 34+34 67+34 0.5+10.25, empty 8/8 9/9",
              TextOf(Probe("Layout")));
}

TEST_F(GUIStyleBindingTest, ScrollContainerShowsTheBarAndGivesTheContentItsNaturalSize)
{
    // The content keeps 500 by 800 although the placed size is 300 by 400, so it overflows in both
    // directions.
    EXPECT_EQ("bar 500x800 min 32 placed 300x400", TextOf(Probe("Scroll")));
}

TEST_F(GUIStyleBindingTest, WrappedTextHeightIsTheStylesHeightAtItsPlacedWidth)
{
    Font* font = Keep(MakeTestStaticFont());
    MonoObject* style = Probe("NewStyle").value;
    ASSERT_NE(nullptr, style);
    uint32_t handle = mono_gchandle_new(style, true);
    GUIStyle& native = NativeStyle(style);
    // The style refers to its font by instance ID and not by pointer, so the font must stay
    // registered while the text is measured; Keep holds it until TearDown.
    native.m_Font = font->GetInstanceID();
    native.m_WordWrap = 1;
    // The padding takes 4 from each side, so of the 40 units of width 32 are left for the text,
    // and the height grows by 3 + 3 = 6 to reach 42.
    native.m_Padding = RectOffset{4, 4, 3, 3};
    MonoString* text = CreateManagedStringFromUtf8("aaaa aaaa aaaa");
    float width = 40;
    // 40 wide: three lines of 12 plus the padding.
    EXPECT_EQ("40 42 42", TextOf(Probe("Wrapped", {style, text, &width})));
    mono_gchandle_free(handle);
}

TEST_F(GUIStyleBindingTest, LayoutMisuseRaises)
{
    // One word for each misuse, in order, caught by the script so that no exception reaches
    // TextOf.
    EXPECT_EQ("argument cast cast null", TextOf(Probe("Failures")));
}

// A blended texture under a tint with no alpha leaves every pixel as it was:
// it is not drawn at all (a full-screen one costs the rasteriser a frame's
// camera picture). Blits, and a region whose missing texture the drawer
// reports, still reach the drawer.
TEST_F(GUIStyleBindingTest, ABlendedTextureUnderATintWithNoAlphaIsNotDrawn)
{
    struct Case
    {
        float alpha;
        bool blend;
        int drawn; // of the texture and the region of none
    };
    // The probe draws the texture and a region without one, so 2 means both reached the drawer and
    // 1 means the texture was skipped. An alpha of 0.001 is treated like 0. In the last row
    // blending is off and the tint's alpha does not matter, since a blit replaces the pixels
    // whatever it is.
    const Case cases[] = {{0.0f, true, 1}, {0.001f, true, 1}, {0.5f, true, 2}, {1.0f, true, 2}, {0.0f, false, 2}};
    MonoObject* texture = NewTexture();
    for (const Case& c : cases)
    {
        // The counter is shared and keeps running, so it is reset for each row.
        DrawnGUITextures() = 0;
        float alpha = c.alpha;
        bool blend = c.blend;
        const Outcome outcome = Probe("DrawTinted", {texture, &alpha, &blend});
        EXPECT_EQ("", outcome.exception);
        EXPECT_EQ(c.drawn, DrawnGUITextures()) << "alpha " << c.alpha << (c.blend ? " blended" : " blitted");
    }
    // The GUI's materials were made without a device: the pixel tests make their own.
    IMGUI::CleanupClipTexture();
}
