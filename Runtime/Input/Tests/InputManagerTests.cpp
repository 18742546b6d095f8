/*
 * Tests the key name tables, the registration of InputManager, and how it turns raw input into
 * axis values. Most manager tests feed keys, stick positions or mouse deltas, call UpdateAxes, and
 * then read value and rawValue from the axis list. UpdateAxes does not end a frame: key edges last
 * until ClearFrameEvents, so tests spanning several frames call it themselves. The closing tests
 * write the axes to bytes, read them back, and check the field layout that this relies on.
 */
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace
{
// Returns a reference into the live list, so a test can change an axis and see what a later update
// does to it. The index must be below the list's size, as nothing checks it.
InputAxis& AxisAt(InputManager& m, int index)
{
    return m.GetAxes()[size_t(index)];
}

// The explicit length keeps the zero bytes of the binary stream, so searches reach names that lie
// behind them.
std::string BytesAsText(const dynamic_array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

TEST(KeyNames, NamesToCodesAndBack)
{
    char joystick1Button0[64], joystick11Button19[64], anyButton19[64];
    snprintf(joystick1Button0, sizeof(joystick1Button0), "joystick %d button %d", 1, 0);
    snprintf(joystick11Button19, sizeof(joystick11Button19), "joystick %d button %d", 11, 19);
    snprintf(anyButton19, sizeof(anyButton19), "joystick button %d", 19);
    // Joystick codes follow 330 + 20 * joystick + button, with joystick 0 standing for any.
    // Joystick 11 button 19 gives 330 + 220 + 19 = 569, and "joystick button 19" gives 349.
    // Joystick 12 is not in the table and reads as 0, like the empty name. Lookup is
    // case-sensitive: "a" is 97 while "A" is unknown.
    const std::pair<const char*, int> cases[] = {
        {"mouse 0", 323},
        {"mouse 6", 329},
        {joystick1Button0, 350},
        {joystick11Button19, 569},
        {anyButton19, 349},
        {"A", 0},
        {"a", 97},
        {"\"", 34},
        {"@", 64},
        {"world 95", 255},
        {"[9]", 265},
        {"f15", 296},
        {"undo", 322},
        {"joystick 12 button 0", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeFromName(c.first), c.second) << c.first;

    // Codes without a name give an empty string rather than null, so the result can be compared
    // directly. 570 lies one past the last joystick code.
    EXPECT_STREQ(KeyCodeToName(274), "down");
    EXPECT_STREQ(KeyCodeToName(37), "");
    EXPECT_STREQ(KeyCodeToName(0), "");
    EXPECT_STREQ(KeyCodeToName(330), "joystick button 0");
    EXPECT_STREQ(KeyCodeToName(569), "joystick 11 button 19");
    EXPECT_STREQ(KeyCodeToName(570), "");
}

TEST(KeyNames, ANameEnteredTwiceKeepsTheHigherCode)
{
    KeyCodeToNameMap codes;
    // The higher code goes in first, so a result of 300 shows that the size of the code decides
    // and not the order of entry.
    codes[300] = "same";
    codes[12] = "same";
    codes[40] = "other";
    KeyNameToCodeMap names;
    FillNameToKeyCodeMap(codes, names);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names[EngineString("same")], 300);
    EXPECT_EQ(names[EngineString("other")], 40);
}

TEST(KeyNames, TablesRebuildAfterCleanup)
{
    // The tables are dropped twice to cover both ways of building them: by the first lookup, and
    // by the explicit initialization before a reverse lookup.
    DestroyKeyNameTables();
    EXPECT_EQ(KeyCodeFromName("space"), 32); // made again on first use
    DestroyKeyNameTables();
    InitializeKeyNameTables();
    EXPECT_STREQ(KeyCodeToName(32), "space");
}

TEST(InputManagerClass, RegisteredFromTheEngineTableWithItsFactory)
{
    EnsureEngineClassesRegistered();
    const ClassRecord* record = FindClassRecord(CLASS_InputManager);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "InputManager");
    EXPECT_EQ(GetBaseClassID(CLASS_InputManager), CLASS_GlobalGameManager);
    EXPECT_FALSE(record->isAbstract);
    ASSERT_NE(record->factory, nullptr);
    // The factory's object already holds the 15 default axes, without a SetDefaults call here. It
    // is deleted with the same memory label it was created with.
    Object* made = record->factory(kMemManager, kCreateObjectDefault);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassIDOfInstance(), 13);
    EXPECT_EQ(static_cast<InputManager*>(made)->GetAxes().size(), 15u);
    RAROD_DELETE(made, kMemManager);
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own while each
// still gets a fresh manager.
class InputManagerTest : public InputFixture
{
};

TEST_F(InputManagerTest, DefaultAxes)
{
    const InputManager::Axes& axes = input->GetAxes();
    ASSERT_EQ(axes.size(), 15u);
    // Six names appear twice: rows 0 to 5 and again rows 9 to 14. An axis name is therefore not a
    // unique key, and the tests address axes by index.
    const char* names[] = {"Horizontal", "Vertical",          "Fire1",      "Fire2",    "Fire3", "Jump",  "Mouse X",
                           "Mouse Y",    "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3",
                           "Jump"};
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(axes[i].name, names[i]);
    EXPECT_EQ(axes[0].positiveButton, 275);
    EXPECT_EQ(axes[0].negativeButton, 276);
    EXPECT_EQ(axes[0].altPositiveButton, 'd');
    EXPECT_EQ(axes[0].altNegativeButton, 'a');
    EXPECT_TRUE(axes[0].snap);
    // 323 is "mouse 0", so Fire1 answers to the mouse button as well as to its key. Further down,
    // 333 is 330 + 3, button 3 of any joystick.
    EXPECT_EQ(axes[2].altPositiveButton, 323);
    EXPECT_EQ(axes[4].positiveButton, 310);
    EXPECT_EQ(axes[7].axis, 1);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_EQ(axes[9].type, 2);
    EXPECT_FLOAT_EQ(axes[9].dead, 0.19f);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[14].positiveButton, 333);

    // Emptied first, so that the 15 axes counted afterwards must come from SetDefaults.
    input->GetAxes().clear();
    input->SetDefaults();
    EXPECT_EQ(input->GetAxes().size(), 15u);
}

TEST_F(InputManagerTest, KeyTransitionsWithinOneFrame)
{
    // Press and release arrive before the frame ends. Both edges must survive, or a tap shorter
    // than a frame would be lost to code that polls once per frame.
    input->RecordKeyTransition(32, true);
    input->RecordKeyTransition(32, false);
    EXPECT_TRUE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKeyUp(32));
    EXPECT_TRUE(input->GetKey(32)); // counts as down for the frame
    input->ClearFrameEvents();
    EXPECT_FALSE(input->GetKey(32));
    EXPECT_FALSE(input->GetKeyDown(32));

    input->RecordKeyTransition(32, true);
    // Ending the frame drops the press edge but leaves the key held. The repeated press that
    // follows must not create a new edge, as a system's key repeat would otherwise look like fresh
    // presses.
    input->ClearFrameEvents();
    input->RecordKeyTransition(32, true); // already held: no second press
    EXPECT_FALSE(input->GetKeyDown(32));
    EXPECT_TRUE(input->GetKey(32));
    input->RecordKeyTransition(32, false);
    EXPECT_TRUE(input->GetKeyUp(32));
    EXPECT_FALSE(input->GetKey(32));
    input->RecordKeyTransition(9999, true); // outside the key set: ignored
}

TEST_F(InputManagerTest, KeyAxisRisesSnapsFallsAndFreezes)
{
    InputAxis& h = AxisAt(*input, 0);
    const float dt = 1.0f / 60.0f;
    input->RecordKeyTransition(275, true); // right
    for (int frame = 1; frame <= 20; ++frame)
    {
        // The value climbs by 3 per second: 3 / 60 = 0.05 on the first frame and 1 after twenty.
        // The raw value jumps to 1 at once, as it is not smoothed.
        input->UpdateAxes(dt);
        if (frame == 1)
        {
            EXPECT_NEAR(h.value, 0.05f, 1e-6f);
        }
        EXPECT_FLOAT_EQ(h.rawValue, 1.0f);
        // Clears the edges but not the held state, so the axis keeps rising although the press was
        // recorded just once.
        input->ClearFrameEvents();
    }
    EXPECT_NEAR(h.value, 1.0f, 1e-5f);
    input->UpdateAxes(dt);
    EXPECT_FLOAT_EQ(h.value, 1.0f); // limited

    // Both held: frozen, raw 0.
    input->RecordKeyTransition(276, true);
    input->UpdateAxes(dt);
    EXPECT_FLOAT_EQ(h.value, 1.0f);
    EXPECT_FLOAT_EQ(h.rawValue, 0.0f);

    // Left only while positive: snap to 0, then falls by 0.05 a frame.
    input->RecordKeyTransition(275, false);
    input->UpdateAxes(dt);
    EXPECT_FLOAT_EQ(h.value, 0.0f);
    EXPECT_FLOAT_EQ(h.rawValue, -1.0f);
    input->UpdateAxes(dt);
    EXPECT_NEAR(h.value, -0.05f, 1e-6f);

    // Released at 1: gravity 3 brings it back to 0 in 20 frames.
    input->RecordKeyTransition(276, false);
    input->ClearFrameEvents(); // the release frame still counts the key as down
    h.value = 1.0f;
    // Nineteen steps of 0.05 leave about 0.05, still above zero. Two more updates follow instead
    // of one, because rounding may leave a tiny remainder after the twentieth.
    for (int frame = 1; frame <= 19; ++frame)
        input->UpdateAxes(dt);
    EXPECT_GT(h.value, 0.0f);
    input->UpdateAxes(dt);
    input->UpdateAxes(dt);
    EXPECT_FLOAT_EQ(h.value, 0.0f); // stops at 0, never crosses
}

TEST_F(InputManagerTest, JoystickAxesDeadZoneSensitivityAndInvert)
{
    struct Case
    {
        float stick;
        float horizontal;
    };
    // The range beyond the dead zone of 0.19 is stretched back to 0..1: (0.595 - 0.19) / (1 -
    // 0.19) = 0.405 / 0.81 = 0.5. A stick at exactly 0.19 still gives 0, and 1.2 is limited to 1.
    const Case cases[] = {{0.1f, 0.0f}, {0.595f, 0.5f}, {1.2f, 1.0f}, {-0.595f, -0.5f}, {-3.0f, -1.0f}, {0.19f, 0.0f}};
    for (const Case& c : cases)
    {
        input->SetJoystickAxisValue(1, 0, c.stick);
        input->SetJoystickAxisValue(1, 1, c.stick);
        input->UpdateAxes(1.0f / 60.0f);
        EXPECT_NEAR(AxisAt(*input, 9).value, c.horizontal, 1e-5f) << c.stick;
        // The raw value skips both the dead zone and the limit: 0.1 stays 0.1, and -3 stays -3.
        EXPECT_FLOAT_EQ(AxisAt(*input, 9).rawValue, c.stick);
        // The vertical stick axis is inverted: value and raw value flip.
        EXPECT_NEAR(AxisAt(*input, 10).value, -c.horizontal, 1e-5f) << c.stick;
        EXPECT_FLOAT_EQ(AxisAt(*input, 10).rawValue, -c.stick);
    }
}

TEST_F(InputManagerTest, DeadZoneOfOneOrMoreGivesZeroInsteadOfDividingByZero)
{
    InputAxis& h = AxisAt(*input, 9);
    // With 1.0 the divisor 1 - dead is zero. With 1.5 it is negative, which would turn the sign of
    // the result around.
    for (float dead : {1.0f, 1.5f})
    {
        h.dead = dead;
        for (float stick : {0.0f, 0.5f, -0.999f, 1.0f, -1.0f})
        {
            input->SetJoystickAxisValue(2, 0, stick);
            // A time step of 0 is enough, because a stick axis takes its value directly instead of
            // moving towards it.
            input->UpdateAxes(0.0f);
            EXPECT_TRUE(std::isfinite(h.value)) << dead << " " << stick;
            EXPECT_FLOAT_EQ(h.value, 0.0f) << dead << " " << stick;
        }
        // A reading past 1 counts as full deflection whatever the dead zone: 1.2 gives 1 even when
        // dead is 1.5. A stick at exactly 1 gives 0 in the loop above.
        input->SetJoystickAxisValue(2, 0, 1.2f); // beyond the limit still clamps
        input->UpdateAxes(0.0f);
        EXPECT_FLOAT_EQ(h.value, 1.0f);
    }
}

TEST_F(InputManagerTest, AnyJoystickRowTakesTheLargestMagnitude)
{
    // The larger magnitude wins and keeps its sign: -0.7 beats 0.6, so the combined row reads -0.7
    // and not 0.7.
    input->SetJoystickAxisValue(3, 4, -0.7f);
    input->SetJoystickAxisValue(5, 4, 0.6f);
    input->SetJoystickAxisValue(2, 7, 0.4f);
    input->SetJoystickAxisValue(6, 7, -0.4f); // a tie: the lower joystick wins
    input->SetJoystickAxisValue(0, 9, 0.9f);  // row 0 is computed, not kept
    input->SetJoystickAxisValue(12, 0, 1.0f); // outside the table
    input->SetJoystickAxisValue(1, 20, 1.0f);
    // The combined row is worked out here, so it has to run before row 0 is read.
    input->UpdateAxes(0.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(0, 4), -0.7f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(0, 7), 0.4f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(0, 9), 0.0f);
    // Reads outside the table return 0, matching the writes above that were ignored. A caller can
    // pass an unchecked joystick or axis number.
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(12, 0), 0.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 20), 0.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(-1, 0), 0.0f);
}

TEST_F(InputManagerTest, MouseAxesFollowTheDelta)
{
    input->SetMouseDelta(10.0f, -4.0f, 2.0f);
    input->UpdateAxes(1.0f / 60.0f);
    // Mouse deltas are scaled by 0.1 and keep their sign: 10 gives 1 and -4 gives -0.4. The raw
    // value of the wheel axis is the unscaled delta.
    EXPECT_FLOAT_EQ(AxisAt(*input, 6).value, 1.0f);
    EXPECT_FLOAT_EQ(AxisAt(*input, 7).value, -0.4f);
    EXPECT_FLOAT_EQ(AxisAt(*input, 8).rawValue, 2.0f);
}

TEST_F(InputManagerTest, HostDeltaTimeDrivesTheParameterlessUpdate)
{
    // The installed hook reads this variable on each call, so the change takes effect without
    // installing the hooks again. At a rate of 3 per second, 0.1 s gives 0.3. The fixture's setup
    // restores the usual step for the next test.
    TestHost::DeltaTime() = 0.1f;
    input->RecordKeyTransition(275, true);
    input->UpdateAxes();
    EXPECT_NEAR(AxisAt(*input, 0).value, 0.3f, 1e-6f);
}

TEST_F(InputManagerTest, ResetAndConsistencyClearTheStateButKeepTheMousePosition)
{
    input->RecordKeyTransition(323, true);
    input->SetJoystickAxisValue(1, 1, 0.5f);
    input->SetMousePosition(12, 34);
    input->SetMouseDelta(1, 2, 3);
    AxisAt(*input, 0).value = 0.5f;
    // One call drops held keys, stick positions, the mouse delta and smoothed axis values. The
    // pointer position stays, since it says where the mouse is and not what it did in a frame.
    input->CheckConsistency();
    EXPECT_FALSE(input->GetKey(323));
    EXPECT_FLOAT_EQ(input->GetJoystickAxisValue(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(input->GetMouseDelta()[2], 0.0f);
    EXPECT_FLOAT_EQ(input->GetMousePosition()[0], 12.0f);
    EXPECT_FLOAT_EQ(AxisAt(*input, 0).value, 0.0f);
}

TEST_F(InputManagerTest, AxesAreStoredWithKeyNamesAndReadBackAsCodes)
{
    InputAxis& fire = AxisAt(*input, 2);
    // Gives the axis a button on a numbered joystick, so the round trip also covers a generated
    // name. Its code is 330 + 3 * 20 + 7 = 397.
    fire.negativeButton = KeyCodeFromName("joystick 3 button 7");
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*input, bytes, 0));
    const std::string text = BytesAsText(bytes);
    EXPECT_NE(text.find("left ctrl"), std::string::npos);
    EXPECT_NE(text.find("mouse 0"), std::string::npos);
    EXPECT_NE(text.find("joystick 3 button 7"), std::string::npos);

    // The first element's layout: count, then m_Name "Horizontal" and the buttons as names.
    uint32_t count;
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 15u);
    // Strings are stored as a 4-byte length, the characters, and padding to a multiple of four: 4
    // + 10 + 2 = 16 bytes for "Horizontal". The next line skips the length.
    const std::string head = text.substr(4, 4 + 12); // length + "Horizontal" + 2 pad
    EXPECT_EQ(head.substr(4, 10), "Horizontal");
    // The first match of each word belongs to the first axis, Horizontal, whose keys are "left"
    // and "right". Their order in the stream therefore shows the order of the two fields.
    const size_t negative = text.find("left");
    const size_t positive = text.find("right");
    EXPECT_LT(negative, positive); // negativeButton is written before positiveButton

    InputManager* other = RAROD_NEW(InputManager, kMemManager, kMemManager, kCreateObjectDefault);
    // A new manager comes with default axes, so they are removed to make sure that what is
    // compared was read from the bytes.
    other->GetAxes().clear();
    ASSERT_TRUE(ReadObjectFromMemory(*other, bytes, 0));
    ASSERT_EQ(other->GetAxes().size(), 15u);
    for (size_t i = 0; i < 15; ++i)
    {
        const InputAxis& a = input->GetAxes()[i];
        const InputAxis& b = other->GetAxes()[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.positiveButton, b.positiveButton);
        EXPECT_EQ(a.negativeButton, b.negativeButton);
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
        EXPECT_EQ(a.altNegativeButton, b.altNegativeButton);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.axis, b.axis);
        EXPECT_EQ(a.snap, b.snap);
        EXPECT_EQ(a.invert, b.invert);
        EXPECT_FLOAT_EQ(a.dead, b.dead);
        EXPECT_FLOAT_EQ(a.sensitivity, b.sensitivity);
    }
    EXPECT_EQ(other->GetAxes()[2].negativeButton, 330 + 60 + 7);
    RAROD_DELETE(other, kMemManager);
}

TEST_F(InputManagerTest, UnknownKeyNameReadsAsNoKey)
{
    // One axis whose positive button is stored as the name for joystick 12, which the table lacks.
    dynamic_array<uint8_t> crafted;
    MemoryCacheWriter writer(crafted);
    StreamWriteTransfer t(0);
    t.SetWriter(writer);
    uint32_t one = 1;
    t.Transfer(one, "size");
    // Reading goes by position, not by the field names passed here: the axis name, two
    // descriptions, then the negative, positive, alternative negative and alternative positive
    // buttons. The fifth string is thus the positive button.
    EngineString strings[7] = {"Odd", "", "", "", "joystick 12 button 0", "", ""};
    for (EngineString& s : strings)
        t.Transfer(s, "s");
    float f = 0.5f;
    t.Transfer(f, "gravity");
    t.Transfer(f, "dead");
    t.Transfer(f, "sensitivity");
    bool b = false;
    t.Transfer(b, "snap");
    t.Transfer(b, "invert");
    // The two bools take two bytes, so padding is needed to bring the integers back to a 4-byte
    // boundary. Without it the reader would take type, axis and joyNum from the wrong place.
    t.AlignField();
    int32_t i = 0;
    t.Transfer(i, "type");
    t.Transfer(i, "axis");
    t.Transfer(i, "joyNum");
    t.Finish();

    ASSERT_TRUE(ReadObjectFromMemory(*input, crafted, 0));
    ASSERT_EQ(input->GetAxes().size(), 1u);
    EXPECT_EQ(input->GetAxes()[0].name, "Odd");
    EXPECT_EQ(input->GetAxes()[0].positiveButton, 0);
    EXPECT_FLOAT_EQ(input->GetAxes()[0].dead, 0.5f);
}

TEST_F(InputManagerTest, TypeTreeOfTheAxes)
{
    TypeTree tree;
    BuildObjectTypeTree(*input, tree, 0);
    const TypeTree* axes = TypeTree::FindNodeByPath(tree, "m_Axes");
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->m_Type, "vector");
    EXPECT_TRUE(axes->m_MetaFlag & 0x800);
    const TypeTree* data = TypeTree::FindNodeByPath(tree, "m_Axes.Array.data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_Type, "InputAxis");
    EXPECT_EQ(data->m_Version, 3);
    // The order is part of the stored format, since the stream holds the fields one after another
    // without names. Moving or inserting a field changes how existing bytes are read.
    const char* expected[][2] = {{"m_Name", "string"},
                                 {"descriptiveName", "string"},
                                 {"descriptiveNegativeName", "string"},
                                 {"negativeButton", "string"},
                                 {"positiveButton", "string"},
                                 {"altNegativeButton", "string"},
                                 {"altPositiveButton", "string"},
                                 {"gravity", "float"},
                                 {"dead", "float"},
                                 {"sensitivity", "float"},
                                 {"snap", "bool"},
                                 {"invert", "bool"},
                                 {"type", "int"},
                                 {"axis", "int"},
                                 {"joyNum", "int"}};
    // Stops the test on a different count, which keeps the index into the expected table in range.
    ASSERT_EQ(data->m_Children.size(), 15u);
    size_t index = 0;
    for (const TypeTree& child : data->m_Children)
    {
        EXPECT_EQ(child.m_Name, expected[index][0]);
        EXPECT_EQ(child.m_Type, expected[index][1]);
        ++index;
    }
    // Alignment after the two bools, before "type".
    auto invert = std::next(data->m_Children.begin(), 11);
    EXPECT_TRUE(invert->m_MetaFlag & 0x4000);
}
