/*
 * Expands a shader source that holds each GPU program once into shader text with one SubProgram
 * block for each keyword set. Run walks the lines once, in order: plain lines go to the output, a
 * program's lines are stored until its @end, and @subprograms writes the stored lines out again
 * for each set. Because of the single pass, programs and keyword lists have to stand before the
 * lines that use them; what needs the whole source, such as names never used, is checked after the
 * last line. The first error ends the run and leaves the caller's output as it was.
 */
#include "Tools/ShaderVariants/ShaderVariants.h"
#include <algorithm>
#include <map>
#include <set>

namespace
{
using KeywordSet = std::vector<std::string>;

// The text is a view into the caller's source, so the source has to outlive the run. It lacks the
// '\n' but keeps the '\r' of a CRLF ending, which Tokenize skips in directives.
struct Line
{
    std::string_view text;
    int number = 0;
    bool newline = true; // the source's last line may end without one
};

// A directive line: its indentation, its name (empty for a plain line) and
// what follows the name.
struct Directive
{
    std::string_view indent, name, rest;
};

// Only spaces and tabs may stand before the '@'. "  @if !A" gives the indent "  ", the name "if"
// and the rest " !A". A name is lower-case letters only, so "@IF" has none and becomes "?", which
// matches no directive and is reported, not copied as a plain line.
Directive ReadDirective(std::string_view text)
{
    Directive d;
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos || text[start] != '@')
        return d;
    d.indent = text.substr(0, start);
    size_t end = start + 1;
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z')
        ++end;
    d.name = text.substr(start + 1, end - start - 1);
    d.rest = text.substr(end);
    if (d.name.empty())
        d.name = "?"; // a lone '@': reported as a directive of no known name
    return d;
}

// Quoted holds the text between the quotes, Mark a single one of { } : and !. Like the lines,
// tokens are views into the source.
struct Token
{
    enum Kind { Word, Quoted, Mark } kind;
    std::string_view text;
};

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Stricter than IsWordChar: lower case is refused. It is asked of the quoted names in keyword
// sets; flags and the words of @if are plain words and may be lower case.
bool IsKeyword(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Spaces between tokens are optional: {"A"} gives the mark {, the quoted A and the mark }. On
// false, `what` says what is wrong without a place, as the caller knows the line and passes both
// to Fail.
bool Tokenize(std::string_view text, std::vector<Token>& tokens, std::string& what)
{
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r')
            ++i;
        else if (c == '{' || c == '}' || c == ':' || c == '!')
            tokens.push_back({Token::Mark, text.substr(i++, 1)});
        else if (c == '"')
        {
            // A closing quote is looked for in this line's text alone, so a quoted name cannot run
            // on into the next line.
            const size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
            {
                what = "a keyword's closing quote is missing";
                return false;
            }
            tokens.push_back({Token::Quoted, text.substr(i + 1, close - i - 1)});
            i = close + 1;
        }
        else if (IsWordChar(c))
        {
            const size_t start = i;
            while (i < text.size() && IsWordChar(text[i]))
                ++i;
            tokens.push_back({Token::Word, text.substr(start, i - start)});
        }
        else
        {
            what = std::string("'") + c + "' is not expected here";
            return false;
        }
    }
    return true;
}

// An @if's word, with or without a '!' before it.
bool ReadCondition(const std::vector<Token>& tokens, bool& negated, std::string_view& word)
{
    negated = !tokens.empty() && tokens[0].kind == Token::Mark && tokens[0].text == "!";
    const size_t at = negated ? 1 : 0;
    // The size is compared first, so a lone "!" (one token where two are needed) is refused before
    // tokens[at] is read. Anything after the word is refused too.
    if (tokens.size() != at + 1 || tokens[at].kind != Token::Word)
        return false;
    word = tokens[at].text;
    return true;
}

// What is gathered on the way for CheckEnd: `tested` is filled at the program's @end, while
// `known` and `used` grow with each @subprograms that names it. The words can be compared only
// once all of these have been read.
struct Program
{
    int line = 0;
    std::vector<Line> lines;
    std::map<std::string, int, std::less<>> tested; // the words of its @if lines, with the first line testing each
    std::set<std::string, std::less<>> known;       // the keywords and flags of its subprograms
    bool used = false;
};

// `used` is set when another directive takes the list, and from then on the list may not grow. A
// `line` of 0 means that no @keywords line has filled it yet.
struct KeywordList
{
    int line = 0;
    std::vector<KeywordSet> sets;
    bool used = false;
};

// One @if: whether the lines around it are kept, whether its word is set,
// whether its @else has come.
struct Condition
{
    bool outerOn, value, inElse;
    int line;
};

// Serves one source: the declared names, open program, open conditions and error all stay in the
// object, with nothing to reset them for a second Run.
class Expander
{
public:
    Expander(std::string_view sourceName, const std::vector<std::string>& flags)
        : m_SourceName(sourceName), m_Flags(flags.begin(), flags.end())
    {
    }

    bool Run(std::string_view source, std::string& output);
    const std::string& Error() const { return m_Error; }

private:
    bool Fail(int line, const std::string& what);
    bool HandleTopCondition(const Directive& d, const std::vector<Token>& tokens, int line);
    bool ReadFlags(const std::vector<Token>& tokens, int line);
    bool ReadProgramStart(const std::vector<Token>& tokens, int line);
    bool CheckProgram(Program& program);
    bool ReadKeywordList(const std::vector<Token>& tokens, int line);
    bool ReadSets(const std::vector<Token>& tokens, size_t from, int line, std::vector<KeywordSet>& sets);
    bool EmitSubprograms(const Directive& d, const std::vector<Token>& tokens, int line, std::string& output);
    void ExpandProgram(const Program& program, const KeywordSet& keywords, const std::set<std::string>& useFlags,
                       std::string& output) const;
    bool CheckEnd();

    std::string m_SourceName;
    std::set<std::string> m_Flags; // of the source, set by the build
    std::set<std::string, std::less<>> m_Declared;
    std::map<std::string, Program, std::less<>> m_Programs;
    std::map<std::string, KeywordList, std::less<>> m_Lists;
    // Points into m_Programs, whose entries keep their address as a std::map grows. Null outside a
    // program; while it is set, Run stores lines and does not interpret them.
    Program* m_Open = nullptr;
    std::string m_OpenName;
    std::vector<Condition> m_Conditions; // outside programs
    std::string m_Error;
};

// Returns false so that a caller can report and give up in one statement. The first message is
// kept over later ones. A line of 0 stands for the source as a whole and leaves the number out:
// "name: what".
bool Expander::Fail(int line, const std::string& what)
{
    if (m_Error.empty())
        m_Error = m_SourceName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what;
    return false;
}

bool Expander::Run(std::string_view source, std::string& output)
{
    std::vector<Line> lines;
    // Lines are numbered from 1. A source ending in '\n' gets no extra empty line: "a\nb" gives a
    // with a newline and b without, "a\n" gives a alone.
    for (size_t start = 0, number = 1; start < source.size(); ++number)
    {
        const size_t end = source.find('\n', start);
        if (end == std::string_view::npos)
        {
            lines.push_back({source.substr(start), int(number), false});
            break;
        }
        lines.push_back({source.substr(start, end - start), int(number), true});
        start = end + 1;
    }
    std::string out;
    for (const Line& line : lines)
    {
        const Directive d = ReadDirective(line.text);
        // Inside a program only @end and @program are acted on here. Other lines, directives
        // included, are stored as they are, since their effect depends on the keyword set they are
        // later expanded for.
        if (m_Open != nullptr)
        {
            if (d.name == "end")
            {
                // The stored lines are checked once, at @end, so ExpandProgram can rely on them
                // however many sets it is called for.
                if (!CheckProgram(*m_Open))
                    return false;
                m_Open = nullptr;
            }
            else if (d.name == "program")
                return Fail(line.number, "@program inside program " + m_OpenName + " (line " +
                                             std::to_string(m_Open->line) + "), which has no @end before it");
            else
                m_Open->lines.push_back(line);
            continue;
        }
        // The innermost condition is enough: its outerOn already takes in the ones around it.
        const bool on = m_Conditions.empty() || (m_Conditions.back().outerOn && m_Conditions.back().value);
        if (d.name.empty())
        {
            if (on)
            {
                out += line.text;
                if (line.newline)
                    out += '\n';
            }
            continue;
        }
        std::vector<Token> tokens;
        std::string what;
        // Done even under an @if that is off, so a malformed directive fails whatever flags the
        // build sets.
        if (!Tokenize(d.rest, tokens, what))
            return Fail(line.number, what);
        if (d.name == "if" || d.name == "else" || d.name == "endif")
        {
            if (!HandleTopCondition(d, tokens, line.number))
                return false;
            continue;
        }
        // Holds whether the condition is on or off. Programs, lists and subprograms therefore do
        // not depend on the source's flags; those choose plain lines here and lines within
        // programs.
        if (!m_Conditions.empty())
            return Fail(line.number, "only plain lines may stand under an @if outside a program");
        bool ok;
        if (d.name == "flags")
            ok = ReadFlags(tokens, line.number);
        else if (d.name == "program")
            ok = ReadProgramStart(tokens, line.number);
        else if (d.name == "keywords")
            ok = ReadKeywordList(tokens, line.number);
        else if (d.name == "subprograms")
            ok = EmitSubprograms(d, tokens, line.number, out);
        else if (d.name == "end")
            ok = Fail(line.number, "@end without @program");
        else if (d.name == "defines")
            ok = Fail(line.number, "@defines outside a program");
        else
            ok = Fail(line.number, "unknown directive @" + std::string(d.name));
        if (!ok)
            return false;
    }
    if (!CheckEnd())
        return false;
    // Text is collected in `out` and handed over only after CheckEnd has passed.
    output = std::move(out);
    return true;
}

bool Expander::HandleTopCondition(const Directive& d, const std::vector<Token>& tokens, int line)
{
    if (d.name == "if")
    {
        bool negated;
        std::string_view word;
        if (!ReadCondition(tokens, negated, word))
            return Fail(line, "@if takes a word, or ! and a word");
        // Asks whether the word was declared, not whether it is set: a declared flag that the
        // build leaves out is simply false, while a misspelt one is an error.
        if (m_Declared.count(word) == 0)
            return Fail(line, "@if " + std::string(word) +
                                  " outside a program: not a flag of the source's @flags (declared before)");
        const bool on = m_Conditions.empty() || (m_Conditions.back().outerOn && m_Conditions.back().value);
        // The comparison with `negated` turns the result round for '!': with flag A set, "@if A"
        // gives true != false, so true, and "@if !A" gives true != true, so false.
        m_Conditions.push_back({on, (m_Flags.count(std::string(word)) != 0) != negated, false, line});
        return true;
    }
    if (!tokens.empty())
        return Fail(line, "@" + std::string(d.name) + " takes nothing");
    if (m_Conditions.empty())
        return Fail(line, "@" + std::string(d.name) + " without @if");
    if (d.name == "endif")
        m_Conditions.pop_back();
    else if (m_Conditions.back().inElse)
        return Fail(line, "a second @else for the @if of line " + std::to_string(m_Conditions.back().line));
    else
    {
        m_Conditions.back().inElse = true;
        // outerOn stays as it is, so an @else within a dropped part keeps nothing, though its own
        // value becomes true.
        m_Conditions.back().value = !m_Conditions.back().value;
    }
    return true;
}

// Declares names and sets none; what is set comes from the constructor. Several @flags lines add
// up, and a name declared twice does no harm.
bool Expander::ReadFlags(const std::vector<Token>& tokens, int line)
{
    if (tokens.empty())
        return Fail(line, "@flags names no flag");
    for (const Token& t : tokens)
    {
        if (t.kind != Token::Word)
            return Fail(line, "@flags takes words");
        m_Declared.insert(std::string(t.text));
    }
    return true;
}

bool Expander::ReadProgramStart(const std::vector<Token>& tokens, int line)
{
    if (tokens.size() != 1 || tokens[0].kind != Token::Word)
        return Fail(line, "@program takes one name");
    const std::string name(tokens[0].text);
    if (const auto found = m_Programs.find(name); found != m_Programs.end())
        return Fail(line, "program " + name + " is written twice (first at line " + std::to_string(found->second.line) + ")");
    // The name is known to be new here, so this makes an empty entry. It must come after the check
    // above, as operator[] would otherwise hand back the earlier program and add lines to it.
    m_Open = &m_Programs[name];
    m_Open->line = line;
    m_OpenName = name;
    return true;
}

// Checks the directives' form and nesting for all the lines, kept or not. Whether the words of @if
// mean anything is left to CheckEnd, as the keyword sets come after the program.
bool Expander::CheckProgram(Program& program)
{
    std::vector<bool> inElse; // one an open @if
    std::vector<int> ifLines;
    for (const Line& line : program.lines)
    {
        const Directive d = ReadDirective(line.text);
        if (d.name.empty())
        {
            // EmitSubprograms puts the program between double quotes in the shader text. This
            // covers GLSL comments as well, and lines under an @if.
            if (line.text.find('"') != std::string_view::npos)
                return Fail(line.number, "a program's line holds a double quote, which would end the program's text");
            continue;
        }
        std::vector<Token> tokens;
        std::string what;
        if (!Tokenize(d.rest, tokens, what))
            return Fail(line.number, what);
        if (d.name == "if")
        {
            bool negated;
            std::string_view word;
            if (!ReadCondition(tokens, negated, word))
                return Fail(line.number, "@if takes a word, or ! and a word");
            // emplace leaves an existing entry alone, so the first line that tests the word is the
            // one reported.
            program.tested.emplace(std::string(word), line.number);
            inElse.push_back(false);
            ifLines.push_back(line.number);
            continue;
        }
        if (d.name != "else" && d.name != "endif" && d.name != "defines")
            return Fail(line.number, "@" + std::string(d.name) + " in program " + m_OpenName +
                                         (d.name == "subprograms" || d.name == "keywords" || d.name == "flags"
                                              ? " (its @end is missing)"
                                              : ": a program knows @if, @else, @endif and @defines"));
        if (!tokens.empty())
            return Fail(line.number, "@" + std::string(d.name) + " takes nothing");
        if (d.name == "defines")
            continue;
        if (inElse.empty())
            return Fail(line.number, "@" + std::string(d.name) + " without @if");
        if (d.name == "endif")
        {
            inElse.pop_back();
            ifLines.pop_back();
        }
        else if (inElse.back())
            return Fail(line.number, "a second @else for the @if of line " + std::to_string(ifLines.back()));
        else
            inElse.back() = true;
    }
    // The innermost @if still open is named, the last one pushed.
    if (!ifLines.empty())
        return Fail(ifLines.back(), "@if without @endif");
    return true;
}

// Reads sets from token `from` to the end of the line. A list's name is replaced by a copy of its
// sets at that point, which is why the list is marked used. `{ }` gives one set without keywords,
// which is not the same as giving no set.
bool Expander::ReadSets(const std::vector<Token>& tokens, size_t from, int line, std::vector<KeywordSet>& sets)
{
    for (size_t i = from; i < tokens.size(); ++i)
    {
        const Token& t = tokens[i];
        if (t.kind == Token::Word)
        {
            const auto list = m_Lists.find(t.text);
            if (list == m_Lists.end())
                return Fail(line, "no @keywords list " + std::string(t.text) + " (lists are named before they are used)");
            list->second.used = true;
            sets.insert(sets.end(), list->second.sets.begin(), list->second.sets.end());
            continue;
        }
        if (t.kind != Token::Mark || t.text != "{")
            return Fail(line, "a keyword set is { \"KEYWORD\" ... } or a list's name");
        KeywordSet set;
        // Stops at the first token that is not quoted, which has to be the "}"; the outer loop's
        // ++i then steps over it.
        for (++i; i < tokens.size() && tokens[i].kind == Token::Quoted; ++i)
        {
            if (!IsKeyword(tokens[i].text))
                return Fail(line, "\"" + std::string(tokens[i].text) + "\" is not a keyword (upper-case letters, digits, _)");
            set.emplace_back(tokens[i].text);
        }
        if (i == tokens.size() || tokens[i].kind != Token::Mark || tokens[i].text != "}")
            return Fail(line, "a keyword set's } is missing");
        sets.push_back(std::move(set));
    }
    if (sets.empty())
        return Fail(line, "no keyword set ({ } is the set of none)");
    for (size_t a = 0; a < sets.size(); ++a)
    {
        // Sorted copies are compared, so { "A" "B" } and { "B" "A" } count as repeats, while
        // `sets` keeps the written order for the output. The numbers in the message count sets
        // after lists are replaced: a list of two followed by a copy of its first reports that set
        // 3 repeats set 1.
        KeywordSet sortedA = sets[a];
        std::sort(sortedA.begin(), sortedA.end());
        for (size_t b = a + 1; b < sets.size(); ++b)
        {
            KeywordSet sortedB = sets[b];
            std::sort(sortedB.begin(), sortedB.end());
            if (sortedA == sortedB)
                return Fail(line, "keyword set " + std::to_string(b + 1) + " repeats set " + std::to_string(a + 1));
        }
    }
    return true;
}

bool Expander::ReadKeywordList(const std::vector<Token>& tokens, int line)
{
    if (tokens.size() < 2 || tokens[0].kind != Token::Word || tokens[1].text != ":")
        return Fail(line, "@keywords LIST: SET...");
    const std::string name(tokens[0].text);
    const auto found = m_Lists.find(name);
    // The directives that took the list hold copies of its sets, so a set added now would not
    // reach them.
    if (found != m_Lists.end() && found->second.used)
        return Fail(line, "keyword list " + name + " grows after subprograms took it");
    std::vector<KeywordSet> sets;
    if (!ReadSets(tokens, 2, line, sets))
        return false;
    KeywordList& list = found != m_Lists.end() ? found->second : m_Lists[name];
    if (list.line == 0)
        list.line = line;
    // ReadSets compared the sets of this line among themselves. One that repeats a set from an
    // earlier line of the same list is found when a directive takes the whole list.
    list.sets.insert(list.sets.end(), sets.begin(), sets.end());
    return true;
}

// Writes one block a set. The flags after "with" hold for all sets of this directive; they steer
// the program's @if lines but are not written under Keywords.
bool Expander::EmitSubprograms(const Directive& d, const std::vector<Token>& tokens, int line, std::string& output)
{
    if (tokens.empty() || tokens[0].kind != Token::Word)
        return Fail(line, "@subprograms PROGRAM [with FLAG...]: SET...");
    const auto found = m_Programs.find(tokens[0].text);
    if (found == m_Programs.end())
        return Fail(line, "no program " + std::string(tokens[0].text) + " (a program is written before its subprograms)");
    Program& program = found->second;
    size_t i = 1;
    std::set<std::string> useFlags;
    if (i < tokens.size() && tokens[i].kind == Token::Word && tokens[i].text == "with")
    {
        for (++i; i < tokens.size() && tokens[i].kind == Token::Word; ++i)
            useFlags.emplace(tokens[i].text);
        if (useFlags.empty())
            return Fail(line, "with names no flag");
    }
    if (i == tokens.size() || tokens[i].text != ":")
        return Fail(line, "@subprograms PROGRAM [with FLAG...]: SET...");
    std::vector<KeywordSet> sets;
    if (!ReadSets(tokens, i + 1, line, sets))
        return false;
    program.used = true;
    // Gathered over all the program's @subprograms, so a word that only one of them sets is still
    // a known word.
    program.known.insert(useFlags.begin(), useFlags.end());
    for (const KeywordSet& set : sets)
    {
        program.known.insert(set.begin(), set.end());
        // At an indentation of one tab, the set { "A" } gives the SubProgram line at one tab,
        // Keywords { "A" } at two, then the quoted program from the first column, and the closing
        // brace at one tab. The empty set has no Keywords line.
        output.append(d.indent).append("SubProgram \"gles \" {\n");
        if (!set.empty())
        {
            output.append(d.indent).append("\tKeywords {");
            for (const std::string& keyword : set)
                output.append(" \"").append(keyword).append("\"");
            output.append(" }\n");
        }
        output.append("\"!!GLES\n");
        ExpandProgram(program, set, useFlags, output);
        output.append("\"\n").append(d.indent).append("}\n");
    }
    return true;
}

// Replays the stored lines for one set. It reports no errors and counts on CheckProgram having
// passed: each @else and @endif has its @if, so conditions.back() exists.
void Expander::ExpandProgram(const Program& program, const KeywordSet& keywords, const std::set<std::string>& useFlags,
                             std::string& output) const
{
    std::vector<Condition> conditions;
    bool on = true;
    for (const Line& line : program.lines)
    {
        const Directive d = ReadDirective(line.text);
        if (d.name.empty())
        {
            // The newline is added without looking at line.newline, since a program's line has at
            // least its @end after it.
            if (on)
                output.append(line.text).append("\n");
        }
        else if (d.name == "if")
        {
            std::vector<Token> tokens;
            std::string what;
            bool negated;
            std::string_view w;
            Tokenize(d.rest, tokens, what); // checked at the program's @end
            ReadCondition(tokens, negated, w);
            const std::string word(w);
            // A word is set by any of three sources: this set's keywords, the flags of this
            // @subprograms, or the flags of the build.
            const bool set = (std::find(keywords.begin(), keywords.end(), word) != keywords.end() ||
                              useFlags.count(word) != 0 || m_Flags.count(word) != 0) != negated;
            conditions.push_back({on, set, false, line.number});
            on = on && set;
        }
        else if (d.name == "else")
            on = conditions.back().outerOn && !conditions.back().value;
        else if (d.name == "endif")
        {
            on = conditions.back().outerOn;
            conditions.pop_back();
        }
        else if (d.name == "defines" && on)
        {
            // Written in the order of the set. Flags get no #define, only keywords do.
            for (const std::string& keyword : keywords)
                output.append("#define ").append(keyword).append(" 1\n");
        }
    }
}

// An open program is reported before anything else, as the lines it swallowed could make other
// names look unused.
bool Expander::CheckEnd()
{
    if (m_Open != nullptr)
        return Fail(m_Open->line, "program " + m_OpenName + " has no @end");
    if (!m_Conditions.empty())
        return Fail(m_Conditions.back().line, "@if without @endif");
    // The build's flags are compared with the @flags lines of the whole source, wherever those
    // stand. No line of the source is at fault, hence the 0.
    for (const std::string& flag : m_Flags)
        if (m_Declared.count(flag) == 0)
            return Fail(0, "the flag " + flag + " is not among the source's @flags");
    for (const auto& [name, program] : m_Programs)
    {
        if (!program.used)
            return Fail(program.line, "program " + name + " makes no subprograms");
        // A word no subprogram sets would drop its lines from every one.
        for (const auto& [word, line] : program.tested)
            if (program.known.count(word) == 0 && m_Declared.count(word) == 0)
                return Fail(line, "@if " + word + ": no keyword set or flag of program " + name + "'s subprograms holds it");
    }
    for (const auto& [name, list] : m_Lists)
        if (!list.used)
            return Fail(list.line, "keyword list " + name + " is never used");
    return true;
}
} // namespace

// Each call has its own Expander, so nothing carries over between sources. `output` is assigned
// only on success and `error` only on failure.
bool ExpandShaderSource(std::string_view source, std::string_view sourceName, const std::vector<std::string>& flags,
                        std::string& output, std::string& error)
{
    Expander expander(sourceName, flags);
    if (expander.Run(source, output))
        return true;
    error = expander.Error();
    return false;
}
