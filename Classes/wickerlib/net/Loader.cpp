/*
 * Fetches one resource at a time and tells a delegate how it ended, with bytes from the web, a
 * cache file or the bundle. The web loads meet in start, whose connection calls back with a
 * status, pieces of data and then an end or an error. A running connection owns one reference to
 * the loader, taken in start and given back by the ending callback or by a load that replaces it.
 * The XML loaders are their own delegates and pass the bytes on to a parser.
 */
#include "Classes/wickerlib/net/Loader.h"
#include <algorithm>
#include "Classes/Platform/MainQueue.h"
#include "Classes/wickerlib/core/WLAssert.h"
#include "Classes/wickerlib/core/WLFiles.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/FileUtilities.h"

size_t& LoaderMaxReceivedBytes()
{
    static size_t limit = size_t(32) << 20;
    return limit;
}

Loader::~Loader()
{
    if (m_Connection != 0)
        CancelWebConnection(m_Connection);
}

std::string Loader::cachePath(const std::string& address)
{
    // The CRC is printed as a signed number, so names can start with a minus: 0xFFFFFFFF becomes
    // "-1.tmp". Changing the formula would leave existing cache files unfound.
    const uint32_t crc = UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(address.data()), address.size());
    const int32_t hash = int32_t(crc ^ 0xFFFFFFFFu);
    return CachesDirectoryPath() + "/" + std::to_string(hash) + ".tmp";
}

void Loader::tell(const LoaderBytes* bytes, const std::string& from, bool success)
{
    if (loaderDelegate != nullptr)
        loaderDelegate->loaderFinishedWith(bytes, from, success);
}

void Loader::start(const WebConnectionRequest& request)
{
    if (m_Connection != 0)
    {
        CancelWebConnection(m_Connection);
        m_Connection = 0;
        release(); // the reference the old connection held
    }
    loaderUrl = request.url;
    receivedData.clear();
    isResponseCorrect = true;
    m_Status = 0;
    m_Connection = StartWebConnection(request, this);
    // No connection was made, so no reference is taken, and the delegate hears of the failure
    // before load returns, without a look in the cache.
    if (m_Connection == 0)
    {
        const std::string address = loaderUrl;
        tell(nullptr, address, false);
        return;
    }
    // The connection holds the loader until it reports.
    retain();
}

void Loader::load(const std::string& address)
{
    prepareLoad();
    WebConnectionRequest request;
    request.url = address;
    start(request);
}

void Loader::loadAuth(const std::string& address, const std::string& user, const std::string& password)
{
    prepareLoad();
    WebConnectionRequest request;
    request.url = address;
    request.basicUser = user;
    request.basicPassword = password;
    start(request);
}

void Loader::connectionDidReceiveResponse(long status)
{
    m_Status = status;
    // Status 0 counts as success for the delegate, yet connectionDidFinishLoading does not store
    // such a reply.
    isResponseCorrect = status == 0 || status == 200;
    receivedData.clear();
}

void Loader::connectionDidReceiveData(const uint8_t* bytes, size_t length)
{
    // Comparing with the room left keeps a sum from wrapping, and min makes the room 0 if the
    // limit was lowered meanwhile. With a limit of 100 and 90 bytes held, a piece of 11 is
    // refused.
    if (length > LoaderMaxReceivedBytes() - std::min(receivedData.size(), LoaderMaxReceivedBytes()))
    {
        CancelWebConnection(m_Connection);
        receivedData.clear();
        receivedData.shrink_to_fit();
        // This can still answer from the cache, and it releases the loader, so nothing may touch
        // members afterwards.
        connectionDidFailWithError("The reply is larger than " + std::to_string(LoaderMaxReceivedBytes()) + " bytes");
        return;
    }
    receivedData.insert(receivedData.end(), bytes, bytes + length);
}

void Loader::connectionDidFinishLoading()
{
    // Cleared before the delegate is told: a load begun in that call must not cancel this finished
    // connection or release its reference a second time.
    m_Connection = 0;
    // Only a good reply may answer for a later failure.
    if (useCache && isResponseCorrect && m_Status == 200)
    {
        MakeDirectoryTree(CachesDirectoryPath());
        WLWriteFileAtomically(cachePath(loaderUrl), receivedData.data(), receivedData.size());
    }
    // Copies, because a load begun by the delegate clears receivedData and replaces loaderUrl.
    const LoaderBytes bytes = receivedData;
    const std::string address = loaderUrl;
    tell(&bytes, address, isResponseCorrect);
    release();
}

void Loader::connectionDidFailWithError(const std::string& description)
{
    m_Connection = 0;
    const std::string address = loaderUrl;
    LoaderBytes cached;
    if (useCache && WLReadFile(cachePath(address), cached))
    {
        tell(&cached, address, true);
        release();
        return;
    }
    const std::string text = "Connection failed! " + description + ", " + address;
    showBlockingAlert("Error", text.c_str(), 0);
    tell(nullptr, address, false);
    release();
}

std::optional<LoaderBytes> Loader::getBundleFile(const std::string& path)
{
    // A resource of the bundle, never a path out of it.
    if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos || BundlePath().empty())
        return std::nullopt;
    LoaderBytes bytes;
    if (!WLReadFile(BundlePath() + "/" + path, bytes))
        return std::nullopt;
    return bytes;
}

void Loader::loadFromBundle(const std::string& path)
{
    prepareLoad();
    std::optional<LoaderBytes> bytes = getBundleFile(path);
    receivedData = bytes ? *bytes : LoaderBytes();
    loaderUrl = path;
    // A missing resource still succeeds, with no bytes.
    tell(bytes ? &receivedData : nullptr, path, true);
}

void Loader::loadFromBundleAsync(const std::string& path)
{
    prepareLoad();
    // Keeps the loader alive until the posted block has run.
    retain();
    ShellMainQueuePost([this, path]() {
        loadFromBundle(path);
        release();
    });
}

const WLFieldTable& Loader::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(Loader, loaderDelegate), WL_FIELD(Loader, useCache),
                                     WL_FIELD(Loader, isResponseCorrect)};
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}

// ---------------------------------------------------------------------------

void XMLSaxLoader::loaderFinishedWith(const LoaderBytes* bytes, const std::string&, bool success)
{
    // Needed on both paths: a failure hands the delegate this parser's nsparser.
    if (!parser)
        parser = WLObject::create<XMLParser>();
    if (success)
    {
        // No bytes (a missing bundle resource) give no events.
        parser->setDelegate(delegate);
        if (bytes != nullptr)
            parser->parseData(bytes->data(), bytes->size());
    }
    else if (delegate != nullptr)
    {
        delegate->parseErrorOccurred(parser->nsparser(), nullptr);
    }
}

void XMLDomLoader::loaderFinishedWith(const LoaderBytes* bytes, const std::string& from, bool success)
{
    if (!success)
    {
        if (delegate != nullptr)
            delegate->xmlLoaderFinishedWith(nullptr, from, false);
        return;
    }
    // No bytes (a missing bundle resource) parse as an empty document: no root.
    parser = WLObject::create<XMLDocument>();
    if (bytes != nullptr)
        parser->parseData(bytes->data(), bytes->size());
    // The document is new for each successful reply and held by this loader, so a bare root
    // pointer must not be used once the next one replaces it. True speaks of the download, not of
    // the parse.
    if (delegate != nullptr)
        delegate->xmlLoaderFinishedWith(parser->root(), from, true);
}
