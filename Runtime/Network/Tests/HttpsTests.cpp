#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include "Runtime/Network/Tests/TestHttpServer.h"
#include "Runtime/Network/iPhoneWWW.h"

using namespace nettest;

namespace
{
// A TLS server on 127.0.0.1 whose certificate, made here, names 127.0.0.1
// and is signed by its own key: only the trust in it is missing.
class SelfSignedServer
{
  public:
    SelfSignedServer()
    {
        BypassProxies();
        m_Key = EVP_EC_gen("P-256");
        m_Cert = X509_new();
        X509_set_version(m_Cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_Cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(m_Cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(m_Cert), 3600);
        X509_set_pubkey(m_Cert, m_Key);
        X509_NAME* name = X509_get_subject_name(m_Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(m_Cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, m_Cert, m_Cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(m_Cert, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(m_Cert, m_Key, EVP_sha256());
        m_Context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_Context, m_Cert);
        SSL_CTX_use_PrivateKey(m_Context, m_Key);

        m_Listen = ListenOnLoopback(4, m_Port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~SelfSignedServer()
    {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Listen);
        SSL_CTX_free(m_Context);
        X509_free(m_Cert);
        EVP_PKEY_free(m_Key);
    }
    int Port() const { return m_Port; }
    bool Connected() const { return m_Connected; }
    bool ReceivedRequest() const { return m_ReceivedRequest; }

  private:
    void Serve()
    {
        while (!m_Stop)
        {
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            m_Connected = true;
            SSL* ssl = SSL_new(m_Context);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1)
            {
                char buffer[512];
                if (SSL_read(ssl, buffer, sizeof(buffer)) > 0)
                    m_ReceivedRequest = true;
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ntrusts";
                SSL_write(ssl, reply, int(sizeof(reply) - 1));
                SSL_shutdown(ssl);
            }
            ERR_clear_error();
            SSL_free(ssl);
            ::close(fd);
        }
    }

    EVP_PKEY* m_Key = nullptr;
    X509* m_Cert = nullptr;
    SSL_CTX* m_Context = nullptr;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_ReceivedRequest{false};
    std::thread m_Thread;
};
} // namespace

TEST(WWWHttps, ASelfSignedServerIsRefusedBeforeAnythingIsSent)
{
    SelfSignedServer server;
    const std::string url = "https://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/secure";
    iPhoneWWW* www = CreateIPhoneWWW(url.c_str(), nullptr, 0, WWWHeaders(), false, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_NE(std::string::npos, std::string(www->GetError()).find("certificate")) << www->GetError();
    EXPECT_EQ(0, www->GetSize());
    EXPECT_TRUE(server.Connected());
    EXPECT_FALSE(server.ReceivedRequest());
    www->DropReference();
}
