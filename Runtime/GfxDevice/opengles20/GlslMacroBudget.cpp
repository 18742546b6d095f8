/*
 * Estimates how large a GLSL text grows once its macros are expanded, by expanding them and
 * counting. Comments are first blanked in a private copy of the text, which is cut into logical
 * lines and then tokens. Definitions update a macro table in source order, while code and
 * conditions run through a recursive expansion. Tokens are views into that one copy, so it must
 * outlive the table and stay unmodified once cut. The step count covers the whole text, and
 * passing either limit ends the check at the current line.
 */
#include "Runtime/GfxDevice/opengles20/GlslMacroBudget.h"
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
using Token = std::string_view;
using Tokens = std::vector<Token>;

struct Macro
{
    bool function = false;
    bool active = false; // being expanded: its name stands for itself inside
    std::vector<Token> params;
    Tokens body;
};

bool IsIdentifierStart(char c)
{
    // The cast matters: passing a negative char to the cctype functions is undefined behaviour,
    // and bytes above 127 may be negative.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The tokens of one logical line (comments already blanked): identifiers and
// numbers whole, every other character on its own.
void Tokenize(std::string_view line, Tokens& out)
{
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (IsIdentifierChar(c) || c == '.')
            while (end < line.size() && (IsIdentifierChar(line[end]) || line[end] == '.'))
                ++end;
        out.push_back(line.substr(i, end - i));
        i = end;
    }
}

// Holds the macros in force and the running totals. With "#define B x x" and "#define A B B", a
// line "A" emits 4 tokens but costs 11 steps: 3 for looking at A and the two Bs, 4 for looking at
// the x tokens and 4 for writing them.
class Expander
{
public:
    bool Fits() const { return !m_Over; }
    size_t Emitted() const { return m_Emitted; }

    void Define(const Tokens& line)
    {
        // line: "#" "define" NAME [ "(" params ")" ] body
        if (line.size() < 3 || !IsIdentifierStart(line[2][0]))
            return;
        Macro macro;
        size_t at = 3;
        // A function-like macro's "(" follows its name without a space.
        if (at < line.size() && line[at] == "(" && line[at].data() == line[2].data() + line[2].size())
        {
            macro.function = true;
            for (++at; at < line.size() && line[at] != ")"; ++at)
                if (line[at] != ",")
                    macro.params.push_back(line[at]);
            ++at;
        }
        // An unclosed parameter list leaves the index past the end, so this test also keeps the
        // iterator range valid; the body then stays empty.
        if (at < line.size())
            macro.body.assign(line.begin() + long(at), line.end());
        // A later definition of the same name replaces the earlier one.
        m_Macros[line[2]] = std::move(macro);
    }

    void Undefine(const Tokens& line)
    {
        if (line.size() >= 3)
            m_Macros.erase(line[2]);
    }

    // Expands the tokens from `from` on; only the count of what comes out is kept.
    void ExpandLine(const Tokens& line, size_t from)
    {
        Tokens out;
        Expand(line, from, out, 0);
        m_Emitted += out.size();
        if (m_Emitted > kGLSLMaxExpandedTokens)
            m_Over = true;
    }

private:
    bool Step()
    {
        // The flag is never cleared, so once the limit is passed the loops and recursive calls all
        // unwind without writing more.
        if (++m_Steps > kGLSLMaxExpansionSteps)
            m_Over = true;
        return !m_Over;
    }

    // Every token written to any list is a step, which bounds the memory the
    // lists on the way hold as well as the time.
    void Emit(Token token, Tokens& out)
    {
        if (Step())
            out.push_back(token);
    }

    void Expand(const Tokens& in, size_t from, Tokens& out, int depth)
    {
        for (size_t i = from; i < in.size() && Step(); ++i)
        {
            const Token token = in[i];
            auto it = IsIdentifierStart(token[0]) ? m_Macros.find(token) : m_Macros.end();
            // The depth limit caps the native call stack; a name met deeper than that is written
            // as it stands.
            if (it == m_Macros.end() || it->second.active || depth > 200)
            {
                Emit(token, out);
                continue;
            }
            Macro& macro = it->second;
            if (!macro.function)
            {
                macro.active = true;
                Expand(macro.body, 0, out, depth + 1);
                macro.active = false;
                continue;
            }
            // A function-like macro named without a following parenthesis is not a call and stands
            // for itself.
            if (i + 1 >= in.size() || in[i + 1] != "(")
            {
                Emit(token, out);
                continue;
            }
            // The arguments, split at the commas outside nested parentheses.
            std::vector<Tokens> args(1);
            int nesting = 0;
            size_t j = i + 2;
            // For F(g(1,2),3) the inner comma is at nesting 1, so the arguments are "g(1,2)" and
            // "3". The parenthesis that closes the call is met at nesting 0 and ends the loop.
            for (; j < in.size() && Step(); ++j)
            {
                if (in[j] == "(")
                    ++nesting;
                else if (in[j] == ")" && nesting-- == 0)
                    break;
                else if (in[j] == "," && nesting == 0)
                {
                    args.emplace_back();
                    continue;
                }
                args.back().push_back(in[j]);
            }
            // Resumes after the closing parenthesis, since the loop's own increment steps over it.
            i = j;
            // Each argument is expanded once, then stands for every use of its parameter.
            std::vector<Tokens> expanded(args.size());
            for (size_t a = 0; a < args.size() && !m_Over; ++a)
                Expand(args[a], 0, expanded[a], depth + 1);
            Tokens substituted;
            for (const Token& b : macro.body)
            {
                size_t p = 0;
                while (p < macro.params.size() && macro.params[p] != b)
                    ++p;
                // A parameter with no matching argument is written as its own name.
                if (p < macro.params.size() && p < expanded.size())
                    for (const Token& e : expanded[p])
                        Emit(e, substituted);
                else
                    Emit(b, substituted);
                if (m_Over)
                    return;
            }
            // Marked active after the arguments were expanded, so in F(F(1)) the inner call still
            // expands, while an F arising from the body does not.
            macro.active = true;
            Expand(substituted, 0, out, depth + 1);
            macro.active = false;
        }
    }

    std::unordered_map<Token, Macro> m_Macros;
    size_t m_Emitted = 0;
    size_t m_Steps = 0;
    bool m_Over = false;
};

// The text with comments blanked and continued lines joined, cut into lines.
std::vector<std::string_view> LogicalLines(std::string& text)
{
    bool block = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (block)
        {
            if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')
            {
                text[i] = text[i + 1] = ' ';
                block = false;
            }
            else if (text[i] != '\n')
                text[i] = ' ';
        }
        else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            text[i] = text[i + 1] = ' ';
            block = true;
        }
        else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')
            for (; i < text.size() && text[i] != '\n'; ++i)
                text[i] = ' ';
        else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n')
            text[i] = text[i + 1] = ' ';
    }
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    size_t start = 0;
    // The inclusive bound yields the last line even when it is empty, so an empty text gives one
    // empty line.
    while (start <= all.size())
    {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

bool GLSLMacroExpansionFits(const char* source, std::string& error)
{
    std::string text(source ? source : "");
    Expander expander;
    Tokens tokens;
    for (std::string_view line : LogicalLines(text))
    {
        tokens.clear();
        Tokenize(line, tokens);
        if (tokens.empty())
            continue;
        if (tokens[0] != "#")
            expander.ExpandLine(tokens, 0);
        else if (tokens.size() >= 2 && tokens[1] == "define")
            expander.Define(tokens);
        else if (tokens.size() >= 2 && tokens[1] == "undef")
            expander.Undefine(tokens);
        else if (tokens.size() >= 2 && (tokens[1] == "if" || tokens[1] == "elif"))
            expander.ExpandLine(tokens, 2);
        if (!expander.Fits())
        {
            error = "the macros expand the source beyond " + std::to_string(kGLSLMaxExpandedTokens) +
                    " tokens or " + std::to_string(kGLSLMaxExpansionSteps) + " steps";
            return false;
        }
    }
    return true;
}
