#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// What the daemon answered: the HTTP status and the JSON body (null when the body was no JSON).
struct RcAnswer
{
    long status = 0;
    nlohmann::json body;
};

// No answer came: nothing listened, or the daemon did not answer in time.
class RcNoAnswer : public std::runtime_error
{
  public:
    RcNoAnswer(const std::string& what, bool nothingListened)
        : std::runtime_error(what), m_nothingListened(nothingListened)
    {
    }
    bool nothingListened() const { return m_nothingListened; }

  private:
    bool m_nothingListened;
};

// An answer longer than the caller takes: it was not read further.
class RcAnswerTooLarge : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// What a caller takes of an answer: at most bodyLimit bytes of it; and, when read is given, a
// successful answer's body handed to read as a stream, each block given back once read past, in place
// of a JSON tree of it, so that a large answer is never held whole twice over.
struct RcAnswerBounds
{
    std::size_t bodyLimit = SIZE_MAX;
    std::function<void(std::istream&)> read;
};

// Calls of the rclone daemon's remote control on 127.0.0.1: HTTP POST of JSON with basic
// authentication, over one kept-alive connection. Proxies named in the environment are never used,
// so the credentials go nowhere but to the daemon. One thread at a time may call it; callers on
// several threads take a client each.
class RcClient
{
  public:
    RcClient(int port, const std::string& user, const std::string& password);
    ~RcClient();
    RcClient(const RcClient&) = delete;
    RcClient& operator=(const RcClient&) = delete;

    // Posts input to command ("operations/list") and waits up to timeout for the answer, taken within
    // bounds. Throws RcNoAnswer when none came, also when abandon (asked about once a second while the
    // answer is awaited, more often while bytes move) said true first, and RcAnswerTooLarge as soon as
    // its body passes bounds.bodyLimit bytes. An answer handed to bounds.read comes back with an empty
    // object as its body; what read throws passes through.
    RcAnswer call(const std::string& command, const nlohmann::json& input, std::chrono::milliseconds timeout,
                  const std::function<bool()>& abandon = {}, const RcAnswerBounds& bounds = {});

  private:
    void* m_curl;
    std::string m_base;
    std::string m_credentials;
};

} // namespace engine
