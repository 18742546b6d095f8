#pragma once
// Downloads with an optional Basic authorization and an optional fallback
// cache, told to a delegate once per load; bundle resources the same way.
// XMLSaxLoader and XMLDomLoader turn a download into parser events or a
// document tree. Main thread: the web-request pump delivers the events.
//
// The cache keeps only 200 replies, in the caches folder as "<hash>.tmp";
// on a failed download it answers with them as success.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "Classes/wickerlib/core/WLObject.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Runtime/Network/WebConnection.h"

typedef std::vector<uint8_t> LoaderBytes;

// The most bytes one download may receive (a setting of the process, 32 MB
// by default: the banner feed's largest replies, a set's interstitial
// pictures in Base64, stay far below it). A reply that grows past it is
// stopped and ends as a failed connection.
size_t& LoaderMaxReceivedBytes();

class LoaderDelegate
{
  public:
    virtual ~LoaderDelegate() {}
    // bytes is null for none.
    virtual void loaderFinishedWith(const LoaderBytes* bytes, const std::string& from, bool success) = 0;
};

class XMLDomLoaderDelegate
{
  public:
    virtual ~XMLDomLoaderDelegate() {}
    virtual void xmlLoaderFinishedWith(XMLNode* root, const std::string& from, bool success) = 0;
};

class Loader : public WLObject, public WebConnectionDelegate
{
  public:
    void init() {}
    void setLoaderDelegate(LoaderDelegate* delegate) { loaderDelegate = delegate; }
    LoaderDelegate* getLoaderDelegate() const { return loaderDelegate; }

    void load(const std::string& address);
    void loadAuth(const std::string& address, const std::string& user, const std::string& password);
    void loadFromBundle(const std::string& path);
    void loadFromBundleAsync(const std::string& path);
    // The bytes of the bundle resource named by the path; none when missing.
    static std::optional<LoaderBytes> getBundleFile(const std::string& path);
    void turnOnCache() { useCache = true; }
    void deleteCache() {}

    // The cache file of an address.
    static std::string cachePath(const std::string& address);

    // The connection's events.
    void connectionDidReceiveResponse(long status) override;
    void connectionDidReceiveData(const uint8_t* bytes, size_t length) override;
    void connectionDidFinishLoading() override;
    void connectionDidFailWithError(const std::string& description) override;

    const WLFieldTable& fieldTable() const override;

  protected:
    ~Loader() override;
    // Every load starts here; the XML loaders make themselves the delegate.
    virtual void prepareLoad() {}
    void start(const WebConnectionRequest& request);
    void tell(const LoaderBytes* bytes, const std::string& from, bool success);

    std::string loaderUrl;
    LoaderDelegate* loaderDelegate = nullptr; // refers to
    bool useCache = false;
    bool isResponseCorrect = false;
    LoaderBytes receivedData;
    long m_Status = 0;
    int m_Connection = 0;
};

// Hands the reply to its delegate as parser events.
class XMLSaxLoader : public Loader, public LoaderDelegate
{
  public:
    void init() {}
    void setDelegate(XMLParserDelegate* receiver) { delegate = receiver; }
    void prepareLoad() override { setLoaderDelegate(this); }
    void loaderFinishedWith(const LoaderBytes* bytes, const std::string& from, bool success) override;

  private:
    WLRef<XMLParser> parser;
    XMLParserDelegate* delegate = nullptr; // refers to
};

// Hands the reply to its delegate as a document tree.
class XMLDomLoader : public Loader, public LoaderDelegate
{
  public:
    void init() {}
    void setDelegate(XMLDomLoaderDelegate* receiver) { delegate = receiver; }
    XMLDocument* document() const { return parser.get(); }
    void prepareLoad() override { setLoaderDelegate(this); }
    void loaderFinishedWith(const LoaderBytes* bytes, const std::string& from, bool success) override;

  private:
    WLRef<XMLDocument> parser;
    XMLDomLoaderDelegate* delegate = nullptr; // refers to
};
