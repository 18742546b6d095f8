/*
 * Exercises the reference-counted objects, the array, the timer, the preferences, the localized
 * strings and the alert. The object tests share one counter of living probes, and their fixture
 * drains the autorelease pool and expects the counter back at zero, so a leaked reference fails
 * the test that caused it. The timer tests put a hand-driven clock into the process-wide run loop,
 * while the preference and localization tests point process-wide folders at temporary ones. That
 * shared state has to be put back before a test returns, or the next one inherits it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include "Classes/Platform/RunLoop.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/wickerlib/core/DynamicArray.h"
#include "Classes/wickerlib/core/Preferences.h"
#include "Classes/wickerlib/core/QYLocalizationSystem.h"
#include "Classes/wickerlib/core/Timer.h"
#include "Classes/wickerlib/core/WLAssert.h"
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// An object that counts how many are alive.
int g_Alive = 0;
// The protected destructor keeps tests from deleting a probe or placing one on the stack, so its
// life ends through its reference count.
class Probe : public WLObject
{
  public:
    Probe() { ++g_Alive; }
    // Serves as the identity of an array element and, in the timer test, as the number of firings.
    int tag = 0;
    void fired() { ++tag; }

  protected:
    ~Probe() override { --g_Alive; }
};

// The result belongs to the autorelease pool: a caller that needs it after the next drain must
// retain it, with a WLRef or by adding it to an array.
Probe* MakeProbe(int tag)
{
    Probe* p = WLObject::create<Probe>();
    p->tag = tag;
    return p;
}

// Gives -1 for null, which makes a hole visible in a list of tags. The cast is unchecked, so the
// argument must be a Probe.
int Tag(WLObject* o)
{
    return o ? static_cast<Probe*>(o)->tag : -1;
}

// Relies on enumerate visiting holes too, so the position in the result equals the index in the
// array.
std::vector<int> Tags(DynamicArray* a)
{
    std::vector<int> tags;
    a->enumerate([&](WLObject* o, int32_t) {
        tags.push_back(Tag(o));
        // True asks enumerate to go on to the next element.
        return true;
    });
    return tags;
}

class WickerlibCore : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // The references held by the test body are gone by now, but probes still in the pool would
        // count as alive, so the drain comes before the check.
        DrainAutoreleasePool();
        EXPECT_EQ(g_Alive, 0);
    }
};
} // namespace

TEST_F(WickerlibCore, ObjectsLiveUntilThePoolDrainsAtTheNextTurn)
{
    Probe* p = MakeProbe(1);
    EXPECT_EQ(g_Alive, 1);
    WLRef<Probe> kept(p);
    // The pool gives up its reference here. The count of 1 checked below is the one that kept
    // holds.
    ShellMainQueueRunPending(); // the next turn drains the pool
    EXPECT_EQ(g_Alive, 1);
    EXPECT_EQ(kept->retainCount(), 1);
    kept.reset();
    EXPECT_EQ(g_Alive, 0);
    // The other way to make an object: it is in the pool before init runs, and with no other owner
    // it dies at the next turn.
    Probe* q = WLObject::allocAndAutorelease<Probe>();
    q->init();
    ShellMainQueueRunPending();
    EXPECT_EQ(g_Alive, 0);
}

// The array starts with room for one, so the second add forces it to grow. The new capacity is 2
// plus the extra: 2 for an extra of 0, 12 for an extra of 10.
TEST_F(WickerlibCore, ArrayGrowsByTheOverAllocation)
{
    struct Case
    {
        int32_t extra;
        int32_t grown;
    } cases[] = {{0, 2}, {10, 12}};
    for (const Case& c : cases)
    {
        WLRef<DynamicArray> a = WLObject::create<DynamicArray>();
        a->initWithCapacity(1, c.extra);
        // addObject returns the index at which the object was stored.
        EXPECT_EQ(a->addObject(MakeProbe(0)), 0);
        EXPECT_EQ(a->capacity(), 1);
        EXPECT_EQ(a->addObject(MakeProbe(1)), 1);
        EXPECT_EQ(a->capacity(), c.grown);
        EXPECT_EQ(a->count(), 2);
    }
}

TEST_F(WickerlibCore, ArrayHolesInsertsAndRemoves)
{
    WLRef<DynamicArray> a = WLObject::create<DynamicArray>();
    a->init();
    for (int i = 0; i < 3; ++i)
        a->addObject(MakeProbe(i));
    // After the drain the array is the sole owner, so from here g_Alive shows directly when it
    // lets go of an element.
    DrainAutoreleasePool();
    EXPECT_EQ(g_Alive, 3);

    // Unsetting releases the element but keeps its slot, so the count stays 3 and the later
    // elements keep their indexes. Removing, further down, closes the gap instead.
    a->unsetObjectAtIndex(0);
    EXPECT_EQ(g_Alive, 2);
    EXPECT_EQ(a->count(), 3);
    EXPECT_EQ(a->getFirstEmptyIndex(), 0);
    EXPECT_EQ(Tags(a.get()), (std::vector<int>{-1, 1, 2}));

    a->setObjectAt(MakeProbe(0), 0);
    a->removeObjectAtIndex(1);
    EXPECT_EQ(Tags(a.get()), (std::vector<int>{0, 2}));
    EXPECT_EQ(a->count(), 2);

    // Inserting moves the elements behind it up: {0, 2} becomes {0, 5, 2}, and index 3 then equals
    // the count, the highest index an insert accepts.
    a->insertObjectAtIndex(MakeProbe(5), 1);
    a->insertObjectAtIndex(MakeProbe(6), 3); // right after the last
    EXPECT_EQ(Tags(a.get()), (std::vector<int>{0, 5, 2, 6}));
    WLObject* five = a->objectAtIndex(1);
    EXPECT_EQ(a->getObjectIndex(five), 1);
    a->removeObject(five);
    EXPECT_EQ(Tags(a.get()), (std::vector<int>{0, 2, 6}));
    EXPECT_EQ(Tag(a->lastObject()), 6);
    a->removeAllObjects();
    EXPECT_EQ(a->count(), 0);
    EXPECT_EQ(a->lastObject(), nullptr);
}

TEST_F(WickerlibCore, IndexesPastTheCountChangeNothing)
{
    WLRef<DynamicArray> empty = WLObject::create<DynamicArray>();
    empty->initWithCapacity(4, 0);
    // The assertion counter runs on through the whole process, so the test compares it with this
    // starting value.
    const size_t checks = ReportedAssertionCount();
    empty->removeObjectAtIndex(0);
    empty->removeObjectAtIndex(-1);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->mutations(), 0u);

    WLRef<DynamicArray> a = WLObject::create<DynamicArray>();
    a->initWithCapacity(4, 0);
    a->addObject(MakeProbe(1));
    a->addObject(MakeProbe(2));
    // Two adds have changed the counter already. Refused calls must leave it alone, because
    // enumeration relies on it to notice changes.
    const uint32_t mutations = a->mutations();
    a->removeObjectAtIndex(2);        // at the count
    a->removeObjectAtIndex(3);        // past it, inside the size
    a->insertObjectAtIndex(MakeProbe(9), 40); // far past the count
    a->unsetObjectAtIndex(7);
    EXPECT_EQ(a->objectAtIndex(99), nullptr);
    EXPECT_EQ(Tags(a.get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(a->mutations(), mutations);
    // The refused insert at 40 must not have grown the storage either.
    EXPECT_EQ(a->capacity(), 4);
    // Seven calls above used an index out of range, and at least six of them must have reported
    // it.
    EXPECT_GE(ReportedAssertionCount(), checks + 6);
}

TEST_F(WickerlibCore, EnumerationStopsWhenTheArrayChanges)
{
    WLRef<DynamicArray> a = WLObject::create<DynamicArray>();
    a->init();
    a->addObject(MakeProbe(1));
    a->addObject(MakeProbe(2));
    int visits = 0;
    // The callback itself returns true, so the false result comes from the array having noticed
    // the add made during the visit.
    EXPECT_FALSE(a->enumerate([&](WLObject*, int32_t) {
        ++visits;
        a->addObject(MakeProbe(3));
        return true;
    }));
    EXPECT_EQ(visits, 1);
}

TEST_F(WickerlibCore, FieldsByNameKeepTheirWidth)
{
    WLRef<DynamicArray> a = WLObject::create<DynamicArray>();
    a->initWithCapacity(3, 0);
    a->addObject(MakeProbe(1));
    EXPECT_STREQ(a->getIVarType("size"), "i");
    EXPECT_STREQ(a->getIVarType("mutationsCount"), "I");
    EXPECT_STREQ(a->getIVarType("map"), "^v");
    EXPECT_EQ(a->getIVarType("nothing"), nullptr);
    EXPECT_EQ(a->getIVar(nullptr), nullptr);
    // A 32-bit field written with a full word: the neighbour stays.
    a->setIVar("size", uintptr_t(0xFFFFFFFF00000007ull));
    // Only the low 32 bits, 7, may be stored. The high half, all ones, would otherwise overwrite
    // the field next to it.
    EXPECT_EQ(a->capacity(), 7);
    EXPECT_EQ(a->count(), 1);
    EXPECT_EQ(*static_cast<int32_t*>(a->getIVar("highestIndex")), 0);
    // The size now claims 7 slots where 3 were asked for, so it is put back before the array is
    // used again or destroyed.
    a->setIVar("size", 3);
    // Writing to an unknown name has no effect.
    a->setIVar("nothing", 5);

    WLRef<Timer> t = WLObject::create<Timer>();
    EXPECT_STREQ(t->getIVarType("updateInterval"), "d");
    EXPECT_STREQ(t->getIVarType("target"), "@");
    EXPECT_STREQ(t->getIVarType("selector"), ":");
    t->setIVar("target", reinterpret_cast<uintptr_t>(a.get()));
    EXPECT_EQ(t->getTarget(), a.get());
}

TEST_F(WickerlibCore, TimerFiresItsTargetAndRestartsOnlyWhileRunning)
{
    ShellManualFrameClock clock;
    ShellRunLoop& loop = ShellRunLoop::Main();
    // The main loop is shared by the process, so timers left by earlier tests are cleared before
    // the clock is replaced.
    loop.Reset();
    loop.SetClock(&clock);
    WLRef<Probe> probe = MakeProbe(0);
    WLRef<Timer> t = WLObject::create<Timer>();
    t->setTarget(probe.get());
    // The cast drops the Probe type from the member pointer, so the selector is valid only with a
    // target that really is a Probe.
    t->setSelector(static_cast<WLSelector>(&Probe::fired));

    t->setTimerInterval(0.5f);
    EXPECT_FALSE(t->running()); // stored, not started
    t->startTimer();
    clock.time = 0.6;
    loop.FireDueTimers();
    EXPECT_EQ(probe->tag, 1);
    // The firing at 0.6 used up the due time of 0.5, and the next one is not reached at 0.9.
    clock.time = 0.9;
    loop.FireDueTimers();
    EXPECT_EQ(probe->tag, 1);

    // A new interval while running applies from now.
    t->setTimerInterval(2.0f);
    EXPECT_TRUE(t->running());
    // By the old interval the timer would be due again by now. Set at 0.9, the new one makes it
    // due at 0.9 + 2.0 = 2.9, so 1.2 is too early and 2.95 fires.
    clock.time = 1.2;
    loop.FireDueTimers();
    EXPECT_EQ(probe->tag, 1);
    clock.time = 2.95;
    loop.FireDueTimers();
    EXPECT_EQ(probe->tag, 2);

    t->stopTimer();
    clock.time = 10;
    loop.FireDueTimers();
    EXPECT_EQ(probe->tag, 2);
    t.reset();
    loop.Reset();
    // The clock is a local variable, so the shared loop must let go of it before the test returns.
    loop.SetClock(nullptr);
}

TEST_F(WickerlibCore, TimerWithoutTargetCallsUpdate)
{
    struct Counting : Timer
    {
        int updates = 0;
        void update() override { ++updates; }
    };
    ShellManualFrameClock clock;
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.Reset();
    loop.SetClock(&clock);
    // Adopting takes over the reference that new created without adding one, so the reset below
    // destroys the timer.
    WLRef<Counting> t = WLRef<Counting>::adopt(new Counting());
    t->setTimerInterval(1.0f);
    t->startTimer();
    // Exactly the due time counts as due.
    clock.time = 1.0;
    loop.FireDueTimers();
    EXPECT_EQ(t->updates, 1);
    t.reset(); // destroying stops it
    // A timer still registered in the loop would be called here after its destruction.
    clock.time = 5;
    loop.FireDueTimers();
    loop.Reset();
    loop.SetClock(nullptr);
}

TEST(WickerlibPreferences, SharedWithThePlayerPreferences)
{
    const std::string folder = MakeTestFolder();
    // The folder is set before the reset so that the fresh store works in the temporary folder and
    // not in the user's own.
    SetLibraryDirectoryPath(folder);
    ResetStandardPreferences();
    Preferences* p = Preferences::sharedPreferences();
    EXPECT_EQ(p, Preferences::sharedPreferences());

    PlayerPrefsSetString("COUNT", "12");
    // The value was stored as text and is converted when read as a number. Missing keys read as 0,
    // 0.0, false or no value.
    EXPECT_EQ(Preferences::GetIntForKey("COUNT"), 12);
    EXPECT_EQ(Preferences::GetIntForKey("MISSING"), 0);
    EXPECT_EQ(Preferences::GetDoubleForKey("MISSING"), 0.0);
    EXPECT_FALSE(Preferences::GetBooleanForKey("MISSING"));
    EXPECT_FALSE(Preferences::GetObjectForKey("MISSING").has_value());

    Preferences::SetBoolean(true, "FLAG");
    Preferences::SetInt(7, "GAME_SESSIONS_COUNT");
    Preferences::SetDouble(1234.5, "WHEN");
    // A boolean is stored as the integer 1, which is why the integer getter finds it.
    EXPECT_EQ(PlayerPrefsGetInt("FLAG", -1), 1);
    EXPECT_EQ(VandrelPreferences::getGameSessionsCount(), 7);
    EXPECT_TRUE(Preferences::GetBooleanForKey("FLAG"));
    EXPECT_EQ(Preferences::GetObjectForKey("WHEN")->real, 1234.5);
    const std::string text = "hello";
    Preferences::SetString(&text, "TEXT");
    EXPECT_EQ(PlayerPrefsGetString("TEXT", ""), "hello");
    // Setting a null string deletes the key.
    Preferences::SetString(nullptr, "TEXT");
    EXPECT_FALSE(PlayerPrefsHasKey("TEXT"));

    // Written on save and read back by a fresh store.
    Preferences::SavePreferences();
    ResetStandardPreferences();
    EXPECT_EQ(Preferences::GetIntForKey("GAME_SESSIONS_COUNT"), 7);
    ResetStandardPreferences();
    ResetPlatformFolders();
}

TEST(WickerlibLocalization, FoldersOfTheBundle)
{
    const std::string bundle = MakeTestFolder();
    SetBundlePath(bundle);
    MakeDirectory(bundle + "/en.lproj");
    // The doubled backslash puts a backslash and an n into the file, which the reader turns into a
    // line break.
    std::ofstream(bundle + "/en.lproj/Localizable.strings") << "# English\nYES = Yes\nPRINT_DIALOG = Print\\nit?\n";
    QYLocalizationSystem* l = QYLocalizationSystem::sharedLocalizationSystem();
    // The localization system is a shared object, so a language set by an earlier test has to be
    // dropped first.
    l->reset();
    std::string text;
    EXPECT_FALSE(l->localizedStringForKey("YES", "", text)); // no source yet

    l->setLanguage("en");
    EXPECT_EQ(l->localizedString("YES"), "Yes");
    EXPECT_EQ(l->localizedString("PRINT_DIALOG"), "Print\nit?");
    EXPECT_EQ(l->localizedString("MISSING"), "MISSING");
    EXPECT_EQ(l->localizedString("MISSING", "fallback"), "fallback");

    // A code without a folder keeps the old strings.
    l->setLanguage("pt-BR");
    // The requested code is remembered even though the strings still come from the English folder.
    EXPECT_EQ(l->getLanguage(), "pt-BR");
    EXPECT_EQ(l->localizedString("YES"), "Yes");
    l->setLanguage("../en");
    // A code with path parts does not move the source folder either.
    EXPECT_EQ(l->sourceFolder(), bundle + "/en.lproj");

    l->reset();
    PlayerPrefsSetString("AppleLanguages", "fr,en");
    // With no language set, the first entry of the comma-separated preference is used.
    EXPECT_EQ(l->getLanguage(), "fr");
    l->reset();
    ResetStandardPreferences();
    ResetPlatformFolders();
}

TEST(WickerlibChecks, BlockingAlertOnlyPrintsItsText)
{
    testing::internal::CaptureStdout();
    showBlockingAlert("Error", "Connection failed!", 0);
    // Neither the title nor the message appears in the output, and no line break follows the text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "showBlockingAlert(NSString* title, NSString* message, int type) is currently disabled");
}
