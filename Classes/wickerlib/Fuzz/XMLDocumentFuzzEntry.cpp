/*
 * Parses arbitrary bytes as an XML document and walks the resulting tree, reading it much as the
 * feed code would. A broken tree rule ends in abort, which a fuzzer reports as a crash; malformed
 * input by itself is no failure. The seeds give the fuzzer well-formed starting points.
 */
#include "Classes/wickerlib/Fuzz/XMLDocumentFuzzEntry.h"
#include <cstdlib>
#include <string>
#include "Classes/wickerlib/net/Base64.h"
#include "Classes/wickerlib/support/XMLDocument.h"

namespace
{
// Visits every node (bounded by the depth limit) and reads what the feed reads.
void Walk(XMLNode* node, int depth)
{
    // Input that yields no root ends here and counts as a pass.
    if (node == nullptr)
        return;
    // The root has depth 1. With a limit of N, a node at N + 1 still passes and one at N + 2
    // aborts, which also bounds this recursion.
    if (depth > GetXMLMaxDepth() + 1)
        abort();
    (void)node->intAttr("id");
    (void)node->floatAttr("weight");
    // An attribute reported as present must have a text.
    if (node->hasAttr("id") && node->stringAttr("id") == nullptr)
        abort();
    (void)Base64DecodeText(node->data);
    (void)node->findChildWithTagName("banner", true);
    if (node->childs)
        for (int32_t i = 0; i < node->childs->count(); ++i)
        {
            // Each child must point back to the node whose list holds it.
            XMLNode* child = static_cast<XMLNode*>(node->childs->objectAtIndex(i));
            if (child == nullptr || child->parent != node)
                abort();
            Walk(child, depth + 1);
        }
}
} // namespace

int FuzzXMLDocumentInput(const uint8_t* data, size_t size)
{
    XMLDocument* document = new XMLDocument();
    document->init();
    document->parseData(data, size);
    Walk(document->root(), 1);
    // Released only after the walk, since the document owns the tree. Draining the pool then keeps
    // autoreleased objects from piling up over many inputs.
    document->release();
    DrainAutoreleasePool();
    return 0;
}

std::vector<std::vector<uint8_t>> MakeXMLDocumentSeeds()
{
    // Besides feed replies there are numbers too large for 32-bit integers and floats, an entity
    // that doubles twice (f is "xxxx" once e is expanded three times to "xxxxxx", so depth and
    // size both grow), an external entity and plain nesting.
    const char* texts[] = {
        "<response><config change=\"1\" params=\"5\"/><banners><banner id=\"7\"><url>http://a/</url>"
        "<text><en>Hi</en></text><data>iVBORw0KGgo=</data></banner></banners></response>",
        "<a x=\"99999999999\" y=\"-1e40\">t<b>u</b>v</a>",
        "<!DOCTYPE a [<!ENTITY e \"xx\"><!ENTITY f \"&e;&e;&e;\">]><a>&f;&f;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>",
        "<a><b><c><d/></c></b></a>",
        // A whole feed reply, as the banner service sends it.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed><response>change</response>"
        "<bannersystem system='2' params='600'/><forceshow id='3'>12</forceshow>"
        "<ptq_game_parameter_interstitial>5,2</ptq_game_parameter_interstitial>"
        "<promowidth value='640'>640</promowidth><promoheight value='220'>220</promoheight>"
        "<promolist>4,2</promolist><promoweights>3,1</promoweights>"
        "<banner id='4'><url>http://example.test/four</url><text><en>Four</en><de>Vier</de><ja>&#x56DB;</ja></text>"
        "<data>iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==</data>"
        "</banner><banner id='2'><url>lk:app:22</url><data>\n/9j/4AAQSkZJRgABAQ==\n</data></banner></feed>",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* text : texts)
    {
        // The length stops before the terminating zero, so a seed holds just the markup.
        const std::string s(text);
        seeds.emplace_back(s.begin(), s.end());
    }
    return seeds;
}
