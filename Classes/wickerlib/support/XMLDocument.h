#pragma once
// A small XML document tree over the streaming parser (expat).
//
// The streaming parser resolves no external entity and reads no external
// DTD; expat's amplification limits against entity expansion are on, and
// elements nested deeper than a limit (a setting, default 256), or more
// elements or attributes than kMaxXMLElements each, end the parse as an
// error: a tree node costs a few hundred bytes, so a reply of tiny elements
// ("<a/>", 4 bytes each) built a tree sixty times its size. A parse error is an internal check: parsing stops
// where the parser stops and the tree built so far stays.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include "Classes/wickerlib/core/DynamicArray.h"
#include "Classes/wickerlib/core/WLObject.h"

typedef std::map<std::string, std::string> XMLAttributes;

class XMLStreamParser;

// The receiver of the streaming parser's events.
class XMLParserDelegate
{
  public:
    virtual ~XMLParserDelegate() {}
    virtual void didStartElement(XMLStreamParser* parser, const std::string& name, const XMLAttributes& attributes)
    {
        (void)parser, (void)name, (void)attributes;
    }
    virtual void foundCharacters(XMLStreamParser* parser, const std::string& text) { (void)parser, (void)text; }
    virtual void didEndElement(XMLStreamParser* parser, const std::string& name) { (void)parser, (void)name; }
    // error is null when there is no error object (a download failed).
    virtual void parseErrorOccurred(XMLStreamParser* parser, const char* error) { (void)parser, (void)error; }
};

// The platform's streaming parser of one parse.
class XMLStreamParser : public WLObject
{
  public:
    // Parses synchronously; false on an error (the delegate heard it).
    bool parse(const uint8_t* bytes, size_t length, XMLParserDelegate* delegate);
    const std::string& parserError() const { return m_Error; }
    int depthReached() const { return m_MaxDepth; }

  private:
    friend struct XMLStreamCallbacks;
    std::string m_Error;
    int m_Depth = 0;
    int m_MaxDepth = 0;
    int m_Elements = 0;
    int m_Attributes = 0;
    bool m_Stopped = false;
};

// The most elements one parse takes, and the most attributes (all of its
// elements' together): far beyond any feed reply (a set's banners hold a few
// hundred), a tree of at most about 16 MB.
constexpr int kMaxXMLElements = 65536;

// Elements may nest this deep; a deeper one ends the parse as an error.
void SetXMLMaxDepth(int depth);
int GetXMLMaxDepth();

class XMLNode : public WLObject
{
  public:
    void init(const std::string& name, const XMLAttributes& attributes, XMLNode* parent);
    void addChild(XMLNode* child);
    // Appends to the character data.
    void setData(const std::string& text);

    // Children in order; when recursive, a child's children right after the
    // child itself. Null when nothing matches.
    XMLNode* findChildWithTagName(const std::string& name, bool recursively);
    bool hasAttr(const std::string& name) const;
    // Null when absent.
    const std::string* stringAttr(const std::string& name) const;
    // The leading decimal number of the value, saturated; 0 when there is
    // none or the attribute is absent.
    int32_t intAttr(const std::string& name) const;
    float floatAttr(const std::string& name) const;

    XMLNode* parent = nullptr; // refers to
    std::string name;
    XMLAttributes attributes;
    bool hasData = false;
    std::string data;
    WLRef<DynamicArray> childs; // made with the first child

    const WLFieldTable& fieldTable() const override;
};

// The leading decimal integer of a text (blanks skipped, optional sign),
// saturated to 32 bits; the leading decimal number as a float, saturated.
int32_t LeadingInt32(const char* text);
float LeadingFloat(const char* text);

class XMLParser : public WLObject
{
  public:
    // Drops the previous parser, parses the bytes with a new one for the delegate.
    void parseData(const uint8_t* bytes, size_t length);
    XMLStreamParser* nsparser() const { return m_Parser.get(); }
    XMLParserDelegate* delegate() const { return m_Delegate; }
    void setDelegate(XMLParserDelegate* delegate) { m_Delegate = delegate; }

  protected:
    WLRef<XMLStreamParser> m_Parser;
    XMLParserDelegate* m_Delegate = nullptr; // refers to
};

// A parser that is its own delegate and builds the tree.
class XMLDocument : public XMLParser, public XMLParserDelegate
{
  public:
    void init() { setDelegate(this); }
    XMLNode* root() const { return m_Root.get(); }

    void didStartElement(XMLStreamParser* parser, const std::string& name, const XMLAttributes& attributes) override;
    void foundCharacters(XMLStreamParser* parser, const std::string& text) override;
    void didEndElement(XMLStreamParser* parser, const std::string& name) override;
    void parseErrorOccurred(XMLStreamParser* parser, const char* error) override;

  private:
    WLRef<XMLNode> m_Root;
    XMLNode* m_CurrentParent = nullptr;
    XMLNode* m_CurrentNode = nullptr;
};
