/*
 * Checks four helpers of the scripting layer on plain values, without starting the managed
 * runtime: picking a file and line out of a stack trace, filtering methods by flags, collecting
 * invocation arguments, and testing and copying ASCII text held as UTF-16. The first two run
 * tables of cases, where a row holds the inputs and the expected answer and a failure prints the
 * inputs. The stack trace test also depends on the base folder path, which outlives a call, so it
 * sets or clears that path before each row and clears it at the end.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMethodLookup.h"
#include "Runtime/Utilities/File.h"

TEST(StackTrace, FileAndLineComeFromTheFrameTheProjectOwns)
{
    struct Case
    {
        const char* base;
        const char* trace;
        // Expected with forward slashes: the frame Assets\Sub\C.cs:40 must come back as
        // Assets/Sub/C.cs.
        const char* file;
        int line;
    } cases[] = {
        // No frame with a location: nothing is taken.
        {"", "Foo:Bar ()\nBaz:Qux ()\n", "", -1},
        {"/project", "Foo:Bar () (at Assets/Foo.cs)", "", -1},
        // A relative first frame is kept even when later frames follow.
        {"/project", "A:B () (at Assets/A.cs:12)\nC:D () (at Assets/C.cs:40)\n", "Assets/A.cs", 12},
        // An absolute file outside the project gives way to the next relative frame.
        {"/project", "A:B () (at /usr/src/Lib.cs:7)\nC:D () (at Assets\\Sub\\C.cs:40)\n", "Assets/Sub/C.cs", 40},
        // ... and is kept when no relative frame follows.
        {"/project", "A:B () (at /usr/src/Lib.cs:7)\nC:D () (at /usr/src/More.cs:9)\n", "/usr/src/Lib.cs", 7},
        // Inside the project folder: kept.
        {"/project", "A:B () (at /project/Assets/A.cs:3)\nC:D () (at Assets/C.cs:4)\n", "/project/Assets/A.cs", 3},
        // An empty base folder matches every file.
        {"", "A:B () (at /usr/src/Lib.cs:7)\nC:D () (at Assets/C.cs:40)\n", "/usr/src/Lib.cs", 7},
        {"/project", "A:B () (at C:\\Work\\A.cs:5)", "C", 0},
    };
    for (const Case& c : cases)
    {
        if (c.base[0] != '\0')
            SetBaseFolderPath(c.base);
        else
            ClearBaseFolderPath();
        EngineString file;
        // The rows without a location expect -1 back, so a call that wrote 0 for "nothing found"
        // would fail them.
        int line = -1;
        ExtractFileAndLineFromStackTrace(c.trace, line, file);
        EXPECT_EQ(c.file, std::string(file.c_str())) << c.trace;
        EXPECT_EQ(c.line, line) << c.trace;
    }
    // Without this the last row's /project would stay set for tests that run later in the process.
    ClearBaseFolderPath();
}

TEST(MethodLookupFlags, FilterInstanceStaticAndParameterlessMethods)
{
    struct Case
    {
        // Combined flags must all hold: instance-only with no-parameters rejects an instance
        // method that takes one parameter. kMethodDontSearchBaseClasses rejects nothing here.
        int flags;
        bool isInstance;
        // A count of -1 passes kMethodNoParameters, while 1 does not.
        int parameters;
        bool passes;
    } cases[] = {
        {0, true, 3, true},
        {0, false, 0, true},
        {kMethodInstanceOnly, true, 1, true},
        {kMethodInstanceOnly, false, 0, false},
        {kMethodStaticOnly, true, 0, false},
        {kMethodStaticOnly, false, 2, true},
        {kMethodNoParameters, true, 0, true},
        {kMethodNoParameters, false, 1, false},
        {kMethodNoParameters, false, -1, true},
        {kMethodInstanceOnly | kMethodNoParameters, true, 0, true},
        {kMethodInstanceOnly | kMethodNoParameters, true, 1, false},
        {kMethodDontSearchBaseClasses, false, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, MethodPassesFlags(c.flags, c.isInstance, c.parameters))
            << c.flags << " " << c.isInstance << " " << c.parameters;
}

TEST(InvocationArguments, PushesBeyondTenAreRefusedAndTheListNoLongerMatches)
{
    InvocationArgumentList list;
    for (int i = 0; i < 10; ++i)
        list.PushInt(i);
    // A full list is not yet an overflowed one; the flag needs a refused push.
    EXPECT_FALSE(list.Overflowed());
    // Must exist before the refused pushes, since each of the two has to log its own message.
    LogCapture capture;
    list.PushFloat(1.5f);
    list.PushPointer(nullptr);
    EXPECT_EQ(10, list.GetCount());
    EXPECT_TRUE(list.Overflowed());
    EXPECT_EQ(2, capture.Count("Too many arguments for a scripting invocation (at most 10)"));
    // Reads all ten slots back to show that the refused float and pointer overwrote none of them.
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(kArgumentInt, list.GetKind(i));
        EXPECT_EQ(uint32_t(i), *static_cast<uint32_t*>(list.GetArgumentPointers()[i]));
    }
}

TEST(InvocationArguments, InPlaceKindsPointAtTheirValueWords)
{
    InvocationArgumentList list;
    int out = 0;
    list.PushBoolean(1);
    list.PushFloat(2.5f);
    list.PushPointer(&out);
    EXPECT_EQ(3, list.GetCount());
    // Reads a whole 32-bit word, so the boolean must be stored widened, with no stray upper bytes.
    EXPECT_EQ(1u, *static_cast<uint32_t*>(list.GetArgumentPointers()[0]));
    EXPECT_EQ(2.5f, *static_cast<float*>(list.GetArgumentPointers()[1]));
    // For a pointer the entry is the pushed address itself, not the address of a slot that holds
    // it.
    EXPECT_EQ(&out, list.GetArgumentPointers()[2]);
    EXPECT_EQ(kArgumentPointer, list.GetKind(2));
}

TEST(Utf16, AsciiChecksAndCopies)
{
    // 0x7F is the last ASCII unit and 0x80 the first beyond it, so a length of 3 passes and 4
    // fails.
    const uint16_t units[] = {'a', 'b', 0x7F, 0x80, 'c'};
    EXPECT_TRUE(IsAsciiUtf16(units, 3));
    EXPECT_FALSE(IsAsciiUtf16(units, 4));
    char out[5] = {};
    EXPECT_FALSE(CopyAsciiUtf16(out, units, 5));
    EXPECT_EQ(std::string("ab\x7F"), std::string(out, 3)); // the bytes before the stop stay written
    // The length bounds the check too: with 2 units the copy never reaches 0x80.
    EXPECT_TRUE(CopyAsciiUtf16(out, units, 2));
}
