#include "engine/rc_client.h"

#include <algorithm>
#include <deque>
#include <istream>
#include <streambuf>

#include <curl/curl.h>

namespace engine {

namespace {

// The daemon runs on this host: a connection that is not made by then will not be made.
constexpr std::chrono::milliseconds ConnectLimit{2000};

void initialiseCurlOnce()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw RcNoAnswer("The HTTP library cannot be initialised", false);
}

// The body as it arrives, up to a limit, in blocks: a text grown in one piece would be copied at
// each growth, twice its size held for a moment.
struct Body
{
    static constexpr std::size_t BlockBytes = 1024 * 1024;
    std::deque<std::string> blocks;
    std::size_t size = 0;
    std::size_t limit = SIZE_MAX;
    bool overLimit = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* to)
{
    auto& body = *static_cast<Body*>(to);
    const std::size_t bytes = size * count;
    if (bytes > body.limit - body.size) {
        body.overLimit = true;
        return 0; // ends the transfer
    }
    if (body.blocks.empty() || body.blocks.back().size() + bytes > Body::BlockBytes) {
        body.blocks.emplace_back();
        body.blocks.back().reserve(std::max(Body::BlockBytes, bytes));
    }
    body.blocks.back().append(data, bytes);
    body.size += bytes;
    return bytes;
}

// Asked by the HTTP library while it waits: a nonzero answer ends the wait.
int abandonWhenAsked(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<const std::function<bool()>*>(abandon))() ? 1 : 0;
}

// The body's blocks read as one stream, each block given back once read past, so that the parsed
// answer grows as the text it is made from shrinks.
class ConsumedBlocks : public std::streambuf
{
  public:
    explicit ConsumedBlocks(std::deque<std::string>& blocks) : m_blocks(blocks) {}

  protected:
    int_type underflow() override
    {
        if (m_reading)
            m_blocks.pop_front();
        while (!m_blocks.empty() && m_blocks.front().empty())
            m_blocks.pop_front();
        m_reading = !m_blocks.empty();
        if (!m_reading)
            return traits_type::eof();
        std::string& block = m_blocks.front();
        setg(block.data(), block.data(), block.data() + block.size());
        return traits_type::to_int_type(block.front());
    }

  private:
    std::deque<std::string>& m_blocks;
    bool m_reading = false;
};

class HeaderList
{
  public:
    explicit HeaderList(const char* header) : m_list(curl_slist_append(nullptr, header)) {}
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    curl_slist* get() const { return m_list; }

  private:
    curl_slist* m_list;
};

} // namespace

RcClient::RcClient(int port, const std::string& user, const std::string& password)
    : m_curl(nullptr), m_base("http://127.0.0.1:" + std::to_string(port) + "/"),
      m_credentials(user + ":" + password)
{
    initialiseCurlOnce();
    m_curl = curl_easy_init();
    if (m_curl == nullptr)
        throw RcNoAnswer("The HTTP library cannot make a connection", false);
}

RcClient::~RcClient()
{
    curl_easy_cleanup(m_curl);
}

RcAnswer RcClient::call(const std::string& command, const nlohmann::json& input,
                        std::chrono::milliseconds timeout, const std::function<bool()>& abandon,
                        const RcAnswerBounds& bounds)
{
    CURL* curl = m_curl;
    curl_easy_reset(curl);
    const std::string url = m_base + command;
    // The link refuses names that are not UTF-8 before it calls; any other text that is not is sent
    // with replacement characters rather than failing the call.
    const std::string payload = input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Body body;
    body.limit = bounds.bodyLimit;
    HeaderList headers("Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERPWD, m_credentials.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectLimit.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (abandon) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abandonWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abandon);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode result = curl_easy_perform(curl);
    if (body.overLimit)
        throw RcAnswerTooLarge("the answer passed " + std::to_string(bounds.bodyLimit) + " bytes");
    if (result != CURLE_OK)
        throw RcNoAnswer(curl_easy_strerror(result), result == CURLE_COULDNT_CONNECT);
    RcAnswer answer;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    ConsumedBlocks blocks(body.blocks);
    std::istream text(&blocks);
    if (bounds.read && answer.status == 200) {
        bounds.read(text);
        answer.body = nlohmann::json::object();
        return answer;
    }
    answer.body = nlohmann::json::parse(text, nullptr, false);
    if (answer.body.is_discarded())
        answer.body = nullptr;
    return answer;
}

} // namespace engine
