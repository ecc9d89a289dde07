/*
 * Runs one HTTP or HTTPS GET through libcurl, following redirects, and passes the response status
 * and then the body chunks to caller callbacks that may stop the transfer. HttpGet owns the easy
 * handle and the header list, Configure sets the options, and a Transfer record shared with the
 * write callback carries the callbacks and what was learnt. The status callback runs at most once,
 * either before the first body chunk or after a transfer that had no body. The result holds the
 * status, a completed flag and an error text.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

void InitialiseCurlOnce() {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so call_once lets only the first caller run it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the write callback needs, and what it learnt.
struct Transfer {
  CURL* easy = nullptr;
  const HttpStatusCallback* onStatus = nullptr;
  const HttpBodyCallback* onBody = nullptr;
  bool statusReported = false;
  bool stoppedByCaller = false;
  long status = 0;

  // Marks the status as reported, fetches the response code, and returns false when the status
  // callback declined.
  bool ReportStatus() {
    statusReported = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (!(*onStatus)(status)) stoppedByCaller = true;
    return !stoppedByCaller;
  }
};

// libcurl hands over only the final response's body: bodies of redirects
// that it follows are skipped.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Returning a count other than the bytes given makes libcurl abort with a write error;
  // stoppedByCaller lets HttpGet tell that case apart.
  if (!transfer->statusReported && !transfer->ReportStatus()) return 0;
  if (!(*transfer->onBody)(std::string_view(data, bytes))) {
    transfer->stoppedByCaller = true;
    return 0;
  }
  return bytes;
}

bool Configure(CURL* easy, const std::string& url, const HttpGetOptions& options, curl_slist* headers,
               Transfer* transfer, char* errorBuffer) {
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
  // The two lists limit both the first URL and every redirect target to HTTP and HTTPS.
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds) == CURLE_OK;
  if (options.stallSeconds > 0) {
    // A limit of 1 byte per second over stallSeconds ends a transfer that receives nothing for
    // that long as a time-out; with stallSeconds at zero no such bound is set.
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.stallSeconds) == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  // Keeps libcurl from using signals for its time-outs, which matters when several threads run
  // transfers.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK;
  return ok;
}

// A time-out in the words of a log line: whether the server took the
// connection decides which bound ran out.
std::string TimeOutText(CURL* easy, const HttpGetOptions& options) {
  curl_off_t connected = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  // A connect time of zero means the connection was never made.
  if (connected == 0) return "no connection within " + std::to_string(options.connectTimeoutSeconds) + " s";
  return "no answer for " + std::to_string(options.stallSeconds) + " s";
}

}  // namespace

HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options, const HttpStatusCallback& onStatus,
                      const HttpBodyCallback& onBody) {
  InitialiseCurlOnce();
  HttpGetResult result;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    result.error = "cannot create a transfer";
    return result;
  }
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
    curl_slist* list = curl_slist_append(headers.get(), header);
    if (list == nullptr) {
      result.error = "cannot build the request headers";
      return result;
    }
    // curl_slist_append returns the list head, which still holds the earlier nodes, so the old
    // pointer is released rather than freed before the head is adopted.
    headers.release();
    headers.reset(list);
  }
  Transfer transfer;
  transfer.easy = easy.get();
  transfer.onStatus = &onStatus;
  transfer.onBody = &onBody;
  // Must stay alive until curl_easy_perform returns, since libcurl writes its message into it.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  if (!Configure(easy.get(), url, options, headers.get(), &transfer, errorBuffer)) {
    result.error = "cannot configure the transfer";
    return result;
  }
  const CURLcode code = curl_easy_perform(easy.get());
  if (code == CURLE_OK && !transfer.statusReported) transfer.ReportStatus();  // a response without a body
  result.status = transfer.status;
  // When the callback never ran, libcurl may still know a code, for example from a transfer that
  // failed after the headers arrived.
  if (result.status == 0) curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
  // Checked first because libcurl reports a caller's stop as a write error.
  if (transfer.stoppedByCaller) {
    result.error = "stopped by the receiver";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.error = TimeOutText(easy.get(), options);
  } else if (code != CURLE_OK) {
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  } else {
    result.completed = true;
  }
  return result;
}

}  // namespace platform
