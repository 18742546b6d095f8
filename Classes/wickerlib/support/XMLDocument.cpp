/*
 * Reads XML with expat as a stream of events and can build a tree of nodes from them.
 * XMLStreamParser sets the limits and runs expat, whose C callbacks reach the C++ delegate through
 * a struct passed as user data. XMLDocument is such a delegate: it keeps its place among the open
 * elements and hangs new nodes below it. The nodes then answer lookups by tag name and attribute,
 * with numbers read leniently. Passing a limit on depth or counts stops the parse, and the first
 * reason given is the one reported.
 */
#include "Classes/wickerlib/support/XMLDocument.h"
// Debian builds expat with DTD support, whose amplification guard this sets.
#define XML_DTD 1
#include <expat.h>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include "Classes/wickerlib/core/WLAssert.h"

namespace
{
// Shared by all parsers and read at each start tag, so a change also affects a parse under way.
int g_MaxDepth = 256;
// Expat's default amplification guard starts at 8 MiB of expansion; start
// it earlier, since the replies are small.
const unsigned long long kAmplificationThreshold = 1 << 20;
// The guard compares all bytes handled with those read directly. Past 1 MiB in total, a 20 KiB
// reply may reach about 2000 KiB, while a 1 KiB reply may go up to the threshold.
const float kAmplificationFactor = 100.0f;
} // namespace

void SetXMLMaxDepth(int depth)
{
    g_MaxDepth = depth < 1 ? 1 : depth;
}

int GetXMLMaxDepth()
{
    return g_MaxDepth;
}

// Lives on the stack of parse, so expat must not call back once parse has returned.
struct XMLStreamCallbacks
{
    XML_Parser expat;
    XMLStreamParser* parser;
    XMLParserDelegate* delegate;

    static void Stop(XMLStreamCallbacks* c, const char* error)
    {
        if (c->parser->m_Stopped)
            return;
        // expat may still deliver events after XML_StopParser, so the element and text handlers
        // test this flag first.
        c->parser->m_Stopped = true;
        c->parser->m_Error = error;
        XML_StopParser(c->expat, XML_FALSE);
    }

    static void Start(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        XMLStreamCallbacks* c = static_cast<XMLStreamCallbacks*>(user);
        if (c->parser->m_Stopped)
            return;
        if (++c->parser->m_Depth > g_MaxDepth)
        {
            Stop(c, "elements nested too deep");
            return;
        }
        if (c->parser->m_Depth > c->parser->m_MaxDepth)
            c->parser->m_MaxDepth = c->parser->m_Depth;
        if (++c->parser->m_Elements > kMaxXMLElements)
        {
            Stop(c, "too many elements");
            return;
        }
        XMLAttributes map;
        // expat lists names and values in turn, ended by null. The count runs over the whole
        // document, not per element.
        for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
        {
            if (++c->parser->m_Attributes > kMaxXMLElements)
            {
                Stop(c, "too many attributes");
                return;
            }
            map.emplace(attributes[i], attributes[i + 1]);
        }
        if (c->delegate)
            c->delegate->didStartElement(c->parser, name, map);
    }

    static void End(void* user, const XML_Char* name)
    {
        XMLStreamCallbacks* c = static_cast<XMLStreamCallbacks*>(user);
        if (c->parser->m_Stopped)
            return;
        --c->parser->m_Depth;
        if (c->delegate)
            c->delegate->didEndElement(c->parser, name);
    }

    static void Text(void* user, const XML_Char* text, int length)
    {
        XMLStreamCallbacks* c = static_cast<XMLStreamCallbacks*>(user);
        if (c->parser->m_Stopped || length <= 0)
            return;
        // expat's text has no terminator and may come in several pieces, so a delegate must join
        // them.
        if (c->delegate)
            c->delegate->foundCharacters(c->parser, std::string(text, size_t(length)));
    }

    // Nothing outside the document is ever read.
    static int ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        return XML_STATUS_ERROR;
    }
};

bool XMLStreamParser::parse(const uint8_t* bytes, size_t length, XMLParserDelegate* delegate)
{
    m_Error.clear();
    m_Depth = 0;
    m_MaxDepth = 0;
    m_Elements = 0;
    m_Attributes = 0;
    m_Stopped = false;
    XML_Parser expat = XML_ParserCreate(nullptr);
    if (expat == nullptr)
    {
        m_Error = "the parser could not be made";
        if (delegate)
            delegate->parseErrorOccurred(this, m_Error.c_str());
        return false;
    }
    XMLStreamCallbacks callbacks{expat, this, delegate};
    XML_SetUserData(expat, &callbacks);
    XML_SetElementHandler(expat, &XMLStreamCallbacks::Start, &XMLStreamCallbacks::End);
    XML_SetCharacterDataHandler(expat, &XMLStreamCallbacks::Text);
    XML_SetParamEntityParsing(expat, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(expat, &XMLStreamCallbacks::ExternalEntity);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(expat, kAmplificationThreshold);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(expat, kAmplificationFactor);

    // Expat takes int lengths: feed large inputs in pieces.
    const size_t kChunk = size_t(1) << 30;
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    // Empty input still makes one final call, which expat reports as a document without elements.
    // An input of 1.5 GiB goes as 1 GiB, not final, then 0.5 GiB, final.
    do
    {
        const size_t piece = length - offset < kChunk ? length - offset : kChunk;
        const bool last = offset + piece == length;
        status = XML_Parse(expat, reinterpret_cast<const char*>(bytes) + offset, int(piece), last ? 1 : 0);
        offset += piece;
    } while (status == XML_STATUS_OK && offset < length);

    const bool ok = status == XML_STATUS_OK && !m_Stopped;
    // After a call to Stop, expat would name a general abort, so the reason stored there is kept.
    // The error code must be read before the parser is freed.
    if (!ok && !m_Stopped)
        m_Error = XML_ErrorString(XML_GetErrorCode(expat));
    XML_ParserFree(expat);
    if (!ok && delegate)
        delegate->parseErrorOccurred(this, m_Error.c_str());
    return ok;
}

// ---------------------------------------------------------------------------

int32_t LeadingInt32(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    char* end = nullptr;
    // Leading spaces are skipped and reading ends at the first character that does not fit: "12px"
    // gives 12, "abc" gives 0. Overflow ends at the limits of long long, so "9999999999" and
    // longer numbers clamp to 2147483647.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

float LeadingFloat(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    char* end = nullptr;
    // strtod also reads "inf" and "nan": the first clamps to FLT_MAX, the second gives 0.
    const double value = std::strtod(text, &end);
    if (end == text || std::isnan(value))
        return 0.0f;
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

void XMLNode::init(const std::string& nodeName, const XMLAttributes& nodeAttributes, XMLNode* nodeParent)
{
    name = nodeName;
    attributes = nodeAttributes;
    parent = nodeParent;
}

void XMLNode::addChild(XMLNode* child)
{
    if (!childs)
    {
        childs = WLRef<DynamicArray>::adopt(new DynamicArray());
        childs->init();
    }
    childs->addObject(child);
}

void XMLNode::setData(const std::string& text)
{
    hasData = true;
    // Appended, since text comes in pieces and resumes after a child: an element with x before a
    // child and y after it ends with "xy".
    data += text;
}

XMLNode* XMLNode::findChildWithTagName(const std::string& tagName, bool recursively)
{
    if (!childs)
        return nullptr;
    for (int32_t i = 0; i < childs->count(); ++i)
    {
        XMLNode* child = static_cast<XMLNode*>(childs->objectAtIndex(i));
        if (child == nullptr)
            continue;
        if (child->name == tagName)
            return child;
        // A match deep in an earlier child comes before a direct child further on.
        if (recursively)
            if (XMLNode* found = child->findChildWithTagName(tagName, true))
                return found;
    }
    return nullptr;
}

bool XMLNode::hasAttr(const std::string& attribute) const
{
    return attributes.count(attribute) != 0;
}

const std::string* XMLNode::stringAttr(const std::string& attribute) const
{
    const auto it = attributes.find(attribute);
    // Unlike in the number getters, a missing attribute is an error here; ask hasAttr first. The
    // pointer goes into the map and lasts as long as the entry.
    if (!WL_CHECK(it != attributes.end(), "no such attribute"))
        return nullptr;
    return &it->second;
}

int32_t XMLNode::intAttr(const std::string& attribute) const
{
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? 0 : LeadingInt32(it->second.c_str());
}

float XMLNode::floatAttr(const std::string& attribute) const
{
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? 0.0f : LeadingFloat(it->second.c_str());
}

const WLFieldTable& XMLNode::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(XMLNode, parent)};
    static const WLFieldTable table = {fields, 1, &WLObject::fieldTable()};
    return table;
}

// ---------------------------------------------------------------------------

void XMLParser::parseData(const uint8_t* bytes, size_t length)
{
    m_Parser = WLRef<XMLStreamParser>::adopt(new XMLStreamParser());
    m_Parser->parse(bytes, length, m_Delegate);
}

void XMLDocument::didStartElement(XMLStreamParser*, const std::string& name, const XMLAttributes& attributes)
{
    WLRef<XMLNode> node = WLRef<XMLNode>::adopt(new XMLNode());
    node->init(name, attributes, m_CurrentParent);
    if (!m_Root)
        m_Root = node;
    if (m_CurrentParent != nullptr)
        m_CurrentParent->addChild(node.get());
    m_CurrentNode = node.get();
    m_CurrentParent = node.get();
}

void XMLDocument::foundCharacters(XMLStreamParser*, const std::string& text)
{
    if (m_CurrentNode != nullptr)
        m_CurrentNode->setData(text);
}

void XMLDocument::didEndElement(XMLStreamParser*, const std::string&)
{
    // Both move up together: after a child closes, text and new elements belong to its parent
    // again, and after the root closes they are null.
    XMLNode* parent = m_CurrentNode != nullptr ? m_CurrentNode->parent : nullptr;
    m_CurrentParent = parent;
    m_CurrentNode = parent;
}

void XMLDocument::parseErrorOccurred(XMLStreamParser*, const char*)
{
    // The nodes built so far are not removed here, so the root can be that of a partial tree.
    WL_CHECK(false, "XML parse error");
}
