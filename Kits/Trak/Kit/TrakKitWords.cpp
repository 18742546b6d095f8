// The text tracker's entry points and the word lists it reads with.
#include "Kits/Trak/Kit/TrakKitState.h"

using namespace TrakKitInternal;

// Returns 0 until trackerManagerInitTracker has made the text tracker ready.
TRAK_API int textTrackerStart()
{
    return TheKit().words.tracker.Start() ? 1 : 0;
}

TRAK_API void textTrackerStop()
{
    TheKit().words.tracker.Stop();
}

TRAK_API int textTrackerSetRegionOfInterest(int dx0, int dy0, int dx1, int dy1, int tx0, int ty0, int tx1, int ty1,
                                            int up)
{
    Kit& k = TheKit();
    // SetRegion expects this order: the detection rectangle, the tracking rectangle, then the up
    // direction. Both rectangles are in pixels of the camera's current mode and are checked
    // against its size.
    const int32_t v[9] = {dx0, dy0, dx1, dy1, tx0, ty0, tx1, ty1, up};
    TrakTextTracker& text = k.words.tracker;
    return text.Ready() && text.SetRegion(v, k.camera.modeWidth, k.camera.modeHeight) ? 1 : 0;
}

TRAK_API void textTrackerGetRegionOfInterest(int32_t* detection, int32_t* tracking)
{
    Kit& k = TheKit();
    // GetRegion fills both rectangles, so locals take them and the caller may pass null for one it
    // does not want. Each array given must hold four values.
    int32_t d[4], t[4];
    k.words.tracker.GetRegion(d, t, k.camera.modeWidth, k.camera.modeHeight);
    if (detection != nullptr)
        std::memcpy(detection, d, sizeof d);
    if (tracking != nullptr)
        std::memcpy(tracking, t, sizeof t);
}

namespace
{
// A word handed in as UTF-16 and one list operation on it; 0 for a word the kit refuses.
template <typename F>
int WithWord(TrakTextTracker& text, const char16_t* in, F f)
{
    std::string word;
    if (!TrakWordFromUtf16(in, word))
        return 0;
    // The operation's result is reduced to 1 or 0. A caller therefore cannot tell a refused word
    // from an operation that gave 0, for instance a word that is not in the list.
    return text.WithList([&](TrakWordList& l) { return f(l, word) ? 1 : 0; });
}

// The words of a word file, or false (the list then keeps what it had).
bool ReadWords(const char* path, int storageType, std::vector<std::string>& words)
{
    std::string resolved;
    // An unresolved path ends here without a file being read.
    return ResolveDataSetPath(path, storageType, resolved) && TrakReadWordFile(resolved, words);
}
} // namespace

TRAK_API int wordListLoadWordList(const char* path, int storageType)
{
    std::vector<std::string> words;
    // The file is read in full before the list is touched, so the list operation itself does no
    // file work.
    if (!ReadWords(path, storageType, words))
        return 0;
    return TheKit().words.tracker.WithList([&](TrakWordList& l) { return l.Load(words) ? 1 : 0; });
}

TRAK_API int wordListAddWordsFromFile(const char* path, int storageType)
{
    std::vector<std::string> words;
    if (!ReadWords(path, storageType, words))
        return 0;
    // Add's own value is passed on, where the two load functions reduce theirs to 1 or 0. A 0 can
    // also mean that the file could not be read.
    return TheKit().words.tracker.WithList([&](TrakWordList& l) { return l.Add(words); });
}

TRAK_API int wordListAddWordU(const char16_t* word)
{
    return WithWord(TheKit().words.tracker, word, [](TrakWordList& l, const std::string& w) { return l.Add(w); });
}

TRAK_API int wordListRemoveWordU(const char16_t* word)
{
    return WithWord(TheKit().words.tracker, word, [](TrakWordList& l, const std::string& w) { return l.Remove(w); });
}

TRAK_API int wordListContainsWordU(const char16_t* word)
{
    return WithWord(TheKit().words.tracker, word, [](TrakWordList& l, const std::string& w) { return l.Contains(w); });
}

TRAK_API int wordListUnloadAllLists()
{
    // The comma discards what UnloadAll gives, so the operation itself yields 1 whether or not
    // there was a list to unload; wordListClearFilterList does the same.
    return TheKit().words.tracker.WithList([](TrakWordList& l) { return l.UnloadAll(), 1; });
}

TRAK_API int wordListSetFilterMode(int mode)
{
    return TheKit().words.tracker.WithList([&](TrakWordList& l) { return l.SetFilterMode(mode) ? 1 : 0; });
}

TRAK_API int wordListGetFilterMode()
{
    return TheKit().words.tracker.WithList([](TrakWordList& l) { return l.FilterMode(); });
}

TRAK_API int wordListLoadFilterList(const char* path, int storageType)
{
    std::vector<std::string> words;
    if (!ReadWords(path, storageType, words))
        return 0;
    return TheKit().words.tracker.WithList([&](TrakWordList& l) { return l.LoadFilter(words) ? 1 : 0; });
}

TRAK_API int wordListAddWordToFilterListU(const char16_t* word)
{
    return WithWord(TheKit().words.tracker, word, [](TrakWordList& l, const std::string& w) { return l.AddFilter(w); });
}

TRAK_API int wordListRemoveWordFromFilterListU(const char16_t* word)
{
    return WithWord(TheKit().words.tracker, word, [](TrakWordList& l, const std::string& w) { return l.RemoveFilter(w); });
}

TRAK_API int wordListClearFilterList()
{
    return TheKit().words.tracker.WithList([](TrakWordList& l) { return l.ClearFilter(), 1; });
}

TRAK_API int wordListGetFilterListWordCount()
{
    return TheKit().words.tracker.WithList([](TrakWordList& l) { return l.FilterCount(); });
}

TRAK_API const char16_t* wordListGetFilterListWordU(int index)
{
    // FilterWord's pointer is passed on without a copy. A caller that wants to keep the word
    // should copy it before changing the filter list.
    return TheKit().words.tracker.WithList([&](TrakWordList& l) { return l.FilterWord(index); });
}

// May take two calls: if the header's buffer does not fit, the first returns 1 with
// needsReallocation set and no pixels, and the next one fills the new buffer.
TRAK_API int wordGetLetterMask(int id, TrakImageHeaderData* header)
{
    return TheKit().words.tracker.LetterMask(id, header);
}

// The caller's array must hold four floats for each UTF-16 unit of the word's text, the text that
// updateTrak handed out in newWords.
TRAK_API int wordGetLetterBoundingBoxes(int id, float* boxes)
{
    return TheKit().words.tracker.LetterBoxes(id, boxes);
}
