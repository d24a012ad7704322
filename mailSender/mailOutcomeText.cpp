#include "mailSender/mailOutcomeText.h"

#include "mailSender/mailErrors.h"

#include <curl/curl.h>

namespace mail {

namespace {

constexpr const char* trContext = "mail::mailSender";

const char* transferText(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return "The mail server address is invalid";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return "The mail server name could not be resolved";
    case CURLE_COULDNT_CONNECT:
        return "The mail server does not accept connections";
    case CURLE_OPERATION_TIMEDOUT:
        return "The mail server did not answer in time";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return "The secure connection to the mail server failed";
    case CURLE_USE_SSL_FAILED:
        return "The mail server does not offer a secure connection";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "The mail server certificate is not trusted";
    case CURLE_SSL_CACERT_BADFILE:
        return "The trusted certificates could not be read";
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return "The mail server refused the login or password";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return "The connection to the mail server broke off";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
        return "The mail server refused the e-mail";
    case CURLE_ABORTED_BY_CALLBACK:
        return "Sending was stopped";
    case CURLE_OUT_OF_MEMORY:
    case CURLE_READ_ERROR:
        return "The e-mail could not be prepared for sending";
    default:
        return "The e-mail could not be sent to the mail server";
    }
}

} // namespace

dt::trString mailOutcomeText(int32_t result) {
    const char* text = nullptr;
    switch (result) {
    case mailSent:
        return {};
    case errInvalidSender:
        text = "Invalid sender";
        break;
    case errNoRecipients:
        text = "Recipients empty";
        break;
    case errInvalidRecipient:
        text = "Recipients have invalid record";
        break;
    case errInvalidServer:
        text = "Invalid server configuration";
        break;
    case errCurlInternal:
        text = "Curl internal error";
        break;
    case errSenderStopped:
        text = "E-Mail sender stopped";
        break;
    case errRecipientsRefused:
        text = "The mail server refused recipients";
        break;
    default:
        text = transferText(static_cast<CURLcode>(result - transferErrorBase));
        break;
    }
    return dt::trString(text, trContext);
}

} // namespace mail
