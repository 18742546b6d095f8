// The engine side of the on-screen keyboard, and the platform's directory
// and main-context services that sit beside it.
#include <type_traits>
#include "Classes/Rarod/RarodView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KeyboardBridge.h"
#include "Platform/Folders.h"
#include "Platform/SystemInfo.h"

namespace
{
// Drives the script-facing keyboard functions and checks their effect on the single
// KeyboardDelegate, then checks the platform's folder and main-context services. An open call
// fills raw storage with a record and shows the keyboard; text and done state are then read back
// through functions that take no record, because they follow the delegate. Release ends the
// record's life before the same bytes are filled again. The last test has no fixture, so it puts
// back the process-wide folders and context by itself.
class KeyboardBridgeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ShellDefaultHost() = DefaultShellHost();
        // Blocks left by an earlier test run here, before the new view exists, so they cannot act
        // on it.
        ShellMainQueueRunPending();
        DisplayManager::Initialize();
        DisplayManager::Instance()->MainDisplay()->CreateView(true);
    }
    void TearDown() override
    {
        // The keyboard goes before the displays whose view its inputs attach to; draining the
        // queue last keeps leftover blocks out of the next test.
        KeyboardDelegate::Destroy();
        DisplayManager::Destroy();
        ShellMainQueueRunPending();
    }
    // What the scripting side's keyboard object holds: room for one record.
    std::aligned_storage_t<sizeof(TouchScreenKeyboardRecord), alignof(TouchScreenKeyboardRecord)> storage;
    // The bytes hold a record just between an open and its release; nothing else constructs one
    // here.
    TouchScreenKeyboardRecord* Storage() { return reinterpret_cast<TouchScreenKeyboardRecord*>(&storage); }
};

TEST_F(KeyboardBridgeTest, OpenShowsTheKeyboardWithTheRecordsSettings)
{
    struct Case
    {
        int type;
        bool autocorrection, multiline, secure, alert;
        const char* text;
        const char* placeholder;
    };
    // The null text and null placeholder rows must read back as empty strings.
    const Case cases[] = {
        {4, false, false, true, true, "1234", "PIN"},
        {0, true, true, false, false, "line one", nullptr},
        {1, true, false, false, true, nullptr, "Name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        TouchScreenKeyboardOpen(Storage(), c.text, c.type, c.autocorrection, c.multiline, c.secure, c.alert,
                                c.placeholder);
        const TouchScreenKeyboardRecord& record = *Storage();
        EXPECT_EQ(record.keyboardType, c.type);
        EXPECT_EQ(record.placeholder, c.placeholder ? c.placeholder : "");
        EXPECT_EQ(record.autocorrection, c.autocorrection);
        EXPECT_EQ(record.multiline, c.multiline);
        EXPECT_EQ(record.secure, c.secure);
        EXPECT_EQ(record.alert, c.alert);

        KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
        EXPECT_TRUE(keyboard->IsActive());
        EXPECT_EQ(keyboard->Multiline(), c.multiline);
        KeyboardTextInput* input = keyboard->InputInUse();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->keyboardType, c.type);
        EXPECT_EQ(input->secureTextEntry, c.secure);
        // The flag is inverted on the way: autocorrection true gives type 0, and false, as in the
        // first row, gives 1.
        EXPECT_EQ(input->autocorrectionType, c.autocorrection ? 0 : 1);
        EXPECT_EQ(input->keyboardAppearance, c.alert ? 1 : 0);
        EXPECT_EQ(TouchScreenKeyboardText(), c.text ? c.text : "");
        EXPECT_FALSE(TouchScreenKeyboardIsDone());
        if (!c.multiline)
        {
            EXPECT_EQ(input->placeholder, c.placeholder ? c.placeholder : "");
        }

        // Hiding marks the input done but keeps the delegate, which is why the pointer taken above
        // can still be used.
        HideKeyboard();
        EXPECT_TRUE(TouchScreenKeyboardIsDone());
        EXPECT_FALSE(keyboard->IsActive());
        TouchScreenKeyboardRelease(Storage());
    }
}

TEST_F(KeyboardBridgeTest, TypedTextIsReadBackAndHideWithoutAKeyboardIsHarmless)
{
    // Removes the delegate, so the calls below must cope with having none: not done, and empty
    // text.
    KeyboardDelegate::Destroy();
    HideKeyboard(); // after a level load with no keyboard ever opened
    EXPECT_FALSE(TouchScreenKeyboardIsDone());
    EXPECT_EQ(TouchScreenKeyboardText(), "");

    TouchScreenKeyboardOpen(Storage(), "Hi", 0, true, false, false, false, "");
    ShellMainQueueRunPending();
    KeyboardDelegate::Instance()->InsertText(" there");
    EXPECT_EQ(TouchScreenKeyboardText(), "Hi there");
    KeyboardDelegate::Instance()->TextInputDone();
    EXPECT_TRUE(TouchScreenKeyboardIsDone());
    EXPECT_EQ(TouchScreenKeyboardText(), "Hi there");
    TouchScreenKeyboardRelease(Storage());
}

TEST(PlatformServicesTest, SystemDirectoriesAreAskedAnewAndTheMainContextIsKept)
{
    SetPlatformRootFolder("/tmp/rarod-root");
    EXPECT_EQ(SystemDirectoryPath(kDocumentDirectory), "/tmp/rarod-root/Documents");
    EXPECT_EQ(SystemDirectoryPath(kLibraryDirectory), "/tmp/rarod-root/Library");
    EXPECT_EQ(SystemDirectoryPath(kCachesDirectory), "/tmp/rarod-root/Library/Caches");
    SetDocumentsDirectoryPath("/tmp/elsewhere");
    EXPECT_EQ(SystemDirectoryPath(kDocumentDirectory), "/tmp/elsewhere"); // not cached
    // Numbers outside the three known folders give an empty path.
    for (int other : {0, 1, 14, -1})
        EXPECT_EQ(SystemDirectoryPath(other), "") << other;
    ResetPlatformFolders();

    int context = 0;
    RememberMainContext(&context);
    EXPECT_EQ(RememberedMainContext(), &context);
    // The remembered address is that of a local, so it is cleared before the local goes out of
    // scope.
    RememberMainContext(nullptr);
    EXPECT_EQ(RememberedMainContext(), nullptr);
}
} // namespace
