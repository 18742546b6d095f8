/*
 * Checks the path string helpers and the folder operations built for real file systems. The string
 * tests run tables of inputs against expected results and touch no files. The folder tests build a
 * small tree in a test folder, run one operation on it and then look at what is left on disk.
 * Links, locks, permissions and the working directory are set up with direct POSIX calls, so these
 * tests depend on POSIX behaviour.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/Tests/FileTestSupport.h"

namespace
{
// Copies by length rather than up to a terminator, so a stray zero byte inside the result would
// show up as a mismatch.
std::string S(const EngineString& s)
{
    return std::string(s.data(), s.size());
}
} // namespace

TEST(PathStrings, JoinPath)
{
    // At most one slash is dropped from each side of the joint: "a//" and "//b" become "a/" and
    // "/b", which join to "a///b". When either side is empty the other comes back unchanged,
    // without an added slash.
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"", "", ""},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"/", "/x", "/x"},
        {"a//", "//b", "a///b"},
        {"/root", "Data", "/root/Data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(JoinPath(c.a, c.b)), c.joined) << c.a << " + " << c.b;
}

TEST(PathStrings, ExtensionsParentAndLeaf)
{
    // Just the part after the last slash is searched for a dot, so "dir.x/file" has no extension,
    // and the last dot wins in "b.tar.gz". "trailing." has an empty extension yet loses its dot on
    // removal. "/top" and "noext" both have the parent "", so a caller cannot tell the root from a
    // missing parent by that result.
    struct Case
    {
        const char* path;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
        const char* leaf;
    } cases[] = {
        {"dir.x/file", "", "dir.x/file", "dir.x", "file"},
        {"a/b.tar.gz", "gz", "a/b.tar", "a", "b.tar.gz"},
        {"file.txt", "txt", "file", "", "file.txt"},
        {"noext", "", "noext", "", "noext"},
        {"a/b/", "", "a/b/", "a/b", ""},
        {"/top", "", "/top", "", "top"},
        {"trailing.", "", "trailing", "", "trailing."},
        {".hidden", "hidden", "", "", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(S(GetPathExtension(c.path)), c.extension) << c.path;
        EXPECT_EQ(S(RemovePathExtension(c.path)), c.withoutExtension) << c.path;
        EXPECT_EQ(S(ParentPath(c.path)), c.parent) << c.path;
        EXPECT_EQ(S(PathLeafName(c.path)), c.leaf) << c.path;
    }
    EXPECT_EQ(S(AddPathExtension("a/b", "png")), "a/b.png");
    EXPECT_EQ(S(AddPathExtension("a/b", "")), "a/b");
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x/"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(PathStrings, PathIsInsideFolder)
{
    // A match has to end at a slash or at the end of the path: "Assets/Foobar" begins with
    // "Assets/Foo" but goes on with a "b". A trailing slash on the folder counts as part of the
    // prefix, so "Assets/Foo" is too short to be inside "Assets/Foo/". The empty folder contains
    // any of the paths tried here.
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"Assets/Foo/bar", "assets/foo", true},
        {"Assets/Foobar", "Assets/Foo", false},
        {"Assets/Foo", "Assets/Foo", true},
        {"Assets/Foo", "Assets/Foo/", false},
        {"Assets/Foo/x", "Assets/Foo/", true},
        {"Assets", "", true},
        {"", "", true},
        {"Ass", "Assets", false},
        {"Bssets/Foo", "Assets", false},
        {"Assets[x", "Assets{", false}, // only A-Z fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(PathStrings, SplitStringDropsEmptyPieces)
{
    const char text[] = "//a/bc///d/";
    // The array size includes the terminating zero, hence the minus one; otherwise the zero would
    // become a fourth piece after the last slash.
    EngineStringList pieces = SplitString(text, sizeof(text) - 1, '/');
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(S(pieces[0]), "a");
    EXPECT_EQ(S(pieces[1]), "bc");
    EXPECT_EQ(S(pieces[2]), "d");
    EXPECT_TRUE(SplitString("///", 3, '/').empty());
    // The length bounds the text, not a terminator.
    EXPECT_EQ(SplitString("a,b,c", 3, ',').size(), 2u);
}

TEST(Folders, IgnoredNames)
{
    // The ".tmp" ending needs its dot, so "tmp" is kept, and it must be the end of the name, so
    // "x.tmpl" is kept. "CVS" has to match the whole name, in either case. A tilde counts at the
    // end and not at the start.
    struct Case
    {
        const char* name;
        bool ignored;
    } cases[] = {
        {"", true},         {".hidden", true}, {"CVS", true},   {"cvs", true},   {"backup~", true},
        {"x.TMP", true},    {".tmp", true},    {"a.tmp", true}, {"file", false}, {"tmp", false},
        {"cvsroot", false}, {"x.tmpl", false}, {"~x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIgnoredFileName(c.name, strlen(c.name)), c.ignored) << c.name;
}

TEST(Folders, ListDirectoryEntriesSkipsIgnoredNamesAndSorts)
{
    std::string folder = MakeTestFolder();
    for (const char* name : {"b", "A", ".hidden", "CVS", "backup~", "x.TMP", "a"})
        WriteTextFile(folder + "/" + name, "x");
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);

    PathSet entries;
    ASSERT_TRUE(ListDirectoryEntries(folder, entries));
    std::vector<std::string> listed;
    for (const EngineString& e : entries)
        listed.push_back(S(e));
    // Entries carry the folder in front, and subfolders are listed beside files. "A" and "a" are
    // separate entries, so the test needs a file system that distinguishes case.
    EXPECT_EQ(listed, (std::vector<std::string>{folder + "/A", folder + "/a", folder + "/b", folder + "/sub"}));

    PathSet none;
    EXPECT_FALSE(ListDirectoryEntries(folder + "/missing", none));
    EXPECT_TRUE(none.empty());
}

TEST(Folders, EntryTests)
{
    std::string folder = MakeTestFolder();
    WriteTextFile(folder + "/f", "x");
    EXPECT_TRUE(IsFileAtPath(folder + "/f"));
    EXPECT_FALSE(IsDirectoryAtPath(folder + "/f"));
    EXPECT_TRUE(IsDirectoryAtPath(folder));
    EXPECT_FALSE(IsFileAtPath(folder));
    EXPECT_FALSE(IsFileAtPath(folder + "/missing"));
    EXPECT_FALSE(IsDirectoryAtPath(folder + "/missing"));
}

TEST(Folders, DeletePathRecursiveRemovesTheTreeAndNeverFollowsLinks)
{
    std::string root = MakeTestFolder();
    std::string tree = root + "/tree";
    std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    WriteTextFile(outside + "/keep.txt", "precious");
    ASSERT_TRUE(MakeDirectoryTree(tree + "/a/b/c"));
    // The listing function skips most of these names, but deletion must not: a folder that still
    // holds one of them cannot be removed.
    for (const char* name : {"/f", "/.hidden", "/CVS", "/backup~", "/x.TMP", "/a/b/c/deep"})
        WriteTextFile(tree + name, "x");
    // Three kinds of link are covered: to a folder, to a file and to nothing. Following the first
    // would delete keep.txt, and testing the target of the last would make the entry look absent
    // and leave its folder non-empty.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink((root + "/nowhere").c_str(), (tree + "/dangling").c_str()), 0);

    EXPECT_EQ(DeletePathRecursive(tree.c_str()), 0);
    EXPECT_FALSE(EntryExists(tree));
    EXPECT_TRUE(EntryExists(outside + "/keep.txt"));
    TempString kept;
    EXPECT_TRUE(ReadWholeFile(kept, outside + "/keep.txt"));
    EXPECT_EQ(std::string(kept.c_str()), "precious");

    // A link given as the path itself goes, its target stays.
    std::string link = root + "/link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_EQ(DeletePathRecursive(link.c_str()), 0);
    EXPECT_FALSE(EntryExists(link));
    EXPECT_TRUE(EntryExists(outside + "/keep.txt"));

    // Failures return the failing call's result.
    EXPECT_EQ(DeletePathRecursive((root + "/missing").c_str()), -1);
    WriteTextFile(root + "/single", "x");
    EXPECT_TRUE(RemovePathFromDisk(root + "/single"));
    EXPECT_FALSE(EntryExists(root + "/single"));
    EXPECT_FALSE(RemovePathFromDisk(root + "/single"));
}

namespace
{
// 0 when a read-only folder inside the tree stops the deletion with its
// contents in place and the deletion succeeds once it is writable again.
int DeleteStopsAtReadOnlyFolder(const std::string& tree)
{
    // Each step returns its own number, because the caller may see just the exit status of a child
    // process.
    if (!MakeDirectoryTree(tree + "/locked"))
        return 1;
    FILE* f = fopen((tree + "/locked/f").c_str(), "wb");
    if (f == nullptr)
        return 2;
    fclose(f);
    // Mode 0555 still lets the folder be listed, but removing an entry needs write permission on
    // the folder that holds it, so deleting "f" fails.
    if (chmod((tree + "/locked").c_str(), 0555) != 0)
        return 3;
    if (DeletePathRecursive(tree.c_str()) == 0)
        return 4;
    if (!EntryExists(tree + "/locked/f"))
        return 5;
    // Write permission has to come back first, both for the second deletion and so that the test
    // folder can be cleaned up.
    chmod((tree + "/locked").c_str(), 0755);
    return DeletePathRecursive(tree.c_str()) == 0 ? 0 : 6;
}
} // namespace

TEST(Folders, DeletePathRecursiveStopsAtTheFirstFailure)
{
    std::string root = MakeTestFolder();
    if (geteuid() != 0)
    {
        EXPECT_EQ(DeleteStopsAtReadOnlyFolder(root + "/tree"), 0);
        return;
    }
    // Permissions do not stop root: run the case as an unprivileged user.
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    // Dropping the user id cannot be undone, so it happens in a child and the test process keeps
    // its own rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group goes first: once the user id is dropped, the process no longer has the right
        // to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // Unlike exit, _exit skips the exit handlers and the flushing of stdio buffers that the
        // child inherited from the test process.
        _exit(DeleteStopsAtReadOnlyFolder(root + "/tree"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 100 means the ids could not be changed, and 1 means the tree could not be created,
    // for instance when a folder further up is closed to that user. Neither says anything about
    // deletion, so the test is skipped.
    if (WEXITSTATUS(status) == 100 || WEXITSTATUS(status) == 1)
        GTEST_SKIP() << "cannot act as an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Folders, MakeDirectoryAndTree)
{
    std::string root = MakeTestFolder();
    EXPECT_TRUE(MakeDirectory(root + "/one"));
    EXPECT_TRUE(MakeDirectory(root + "/one"));       // exists already
    EXPECT_FALSE(MakeDirectory(root + "/none/two")); // no parent

    EXPECT_TRUE(MakeDirectoryTree(root + "/x/y/z"));
    EXPECT_TRUE(IsDirectoryAtPath(root + "/x/y/z"));
    EXPECT_TRUE(MakeDirectoryTree(root + "/x/y/z"));

    WriteTextFile(root + "/file", "x");
    // An existing folder counts as success but an existing file does not, although mkdir reports
    // the same EEXIST for both.
    EXPECT_FALSE(MakeDirectory(root + "/file"));
    EXPECT_FALSE(MakeDirectoryTree(root + "/file"));
    EXPECT_FALSE(MakeDirectoryTree(root + "/file/below"));
    // A folder right below the root has "/" as its parent (ParentPath gives "").
    std::string top = root.substr(0, root.find('/', 1));
    ASSERT_TRUE(IsDirectoryAtPath(top));
    EXPECT_TRUE(MakeDirectoryTree(top));

    // Without a base folder relative names are the working directory's, as
    // for MakeDirectory and for opening files: a bare name and a relative tree.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // The results are stored and checked after the switch back, since the working directory
    // belongs to the whole process.
    const bool bare = MakeDirectoryTree("bare");
    const bool tree = MakeDirectoryTree("relative/tree");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(bare);
    EXPECT_TRUE(tree);
    EXPECT_TRUE(IsDirectoryAtPath(root + "/bare"));
    EXPECT_TRUE(IsDirectoryAtPath(root + "/relative/tree"));
}

TEST(Folders, IsPathLocked)
{
    std::string root = MakeTestFolder();
    std::string tree = root + "/tree";
    ASSERT_TRUE(MakeDirectoryTree(tree + "/sub"));
    WriteTextFile(tree + "/free", "x");
    WriteTextFile(tree + "/sub/held", "x");
    EXPECT_FALSE(IsPathLocked(tree + "/free"));
    EXPECT_FALSE(IsPathLocked(tree));
    EXPECT_FALSE(IsPathLocked(root + "/missing"));

    // A link back up the tree is walked once, not forever.
    ASSERT_EQ(symlink(tree.c_str(), (tree + "/sub/up").c_str()), 0);
    EXPECT_FALSE(IsPathLocked(tree));

    int holder = open((tree + "/sub/held").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // An flock lock belongs to the open file description, so a second open of the file conflicts
    // with it even within this process.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_TRUE(IsPathLocked(tree + "/sub/held"));
    // One held file two levels down is enough to make the whole tree count as locked, while its
    // unheld neighbour does not.
    EXPECT_TRUE(IsPathLocked(tree));
    EXPECT_FALSE(IsPathLocked(tree + "/free"));
    // Closing the sole descriptor of this open file releases the lock.
    close(holder);
    EXPECT_FALSE(IsPathLocked(tree));
}
