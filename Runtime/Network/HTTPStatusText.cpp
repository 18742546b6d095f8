/*
 * Turns an HTTP status code into a short lower-case phrase. Codes with a wording of their own come
 * from a table; the rest fall back to a phrase for their hundred, so a caller gets a text for any
 * number and never null. The results are string literals: they stay valid for the whole run and
 * must not be freed.
 */
#include "Runtime/Network/iPhoneWWW.h"

namespace
{
struct StatusText
{
    int status;
    const char* text;
};

// The search compares each entry in turn, so the order is for readers only; were a code listed
// twice, the first entry would win.
const StatusText kStatusTexts[] = {
    {100, "continue"},
    {101, "switching protocols"},
    {200, "no error"},
    {201, "created"},
    {202, "accepted"},
    {203, "non-authoritative information"},
    {204, "no content"},
    {205, "reset content"},
    {206, "partial content"},
    {300, "multiple choices"},
    {301, "moved permanently"},
    {302, "found"},
    {303, "see other"},
    {304, "not modified"},
    {305, "needs proxy"},
    {307, "temporarily redirected"},
    {308, "permanent redirect"},
    {400, "bad request"},
    {401, "unauthorized"},
    {402, "payment required"},
    {403, "forbidden"},
    {404, "not found"},
    {405, "method not allowed"},
    {406, "unacceptable"},
    {407, "proxy authentication required"},
    {408, "request timed out"},
    {409, "conflict"},
    {410, "no longer exists"},
    {411, "length required"},
    {412, "precondition failed"},
    {413, "request too large"},
    {414, "requested URL too long"},
    {415, "unsupported media type"},
    {416, "requested range not satisfiable"},
    {417, "expectation failed"},
    {422, "unprocessable entity"},
    {429, "too many requests"},
    {500, "internal server error"},
    {501, "unimplemented"},
    {502, "bad gateway"},
    {503, "service unavailable"},
    {504, "gateway timed out"},
    {505, "unsupported version"},
};
} // namespace

const char* HTTPStatusText(int status)
{
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == status)
            return entry.text;
    // Integer division leaves the class: 418 is not listed, gives 4 and becomes "client error". 0,
    // negative numbers and 600 upwards reach the default.
    switch (status / 100)
    {
    case 1:
        return "informational";
    case 2:
        return "success";
    case 3:
        return "redirected";
    case 4:
        return "client error";
    case 5:
        return "server error";
    default:
        return "unknown";
    }
}
