/*
 * Turns error answers of several shapes into a status, a message, a wait in seconds, a list of
 * details and a one-line reason for logs, and checks each result. The responses are built in
 * memory, so no server or clock is involved. Tables pair an answer with its expected result; most
 * rows differ in where the text or the wait has to be found.
 */
#include "ksef/ksef_error_payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using ksef::HttpResponse;
using nlohmann::json;

// An empty retry_after leaves the header out altogether, so a row with "" tests a missing header
// and not an empty one. The key is written in lower case, the form in which the parser has to look
// it up.
HttpResponse answer(long status, const std::string& body, const std::string& retry_after = "") {
  HttpResponse response;
  response.status = status;
  response.body = body;
  if (!retry_after.empty()) response.headers["retry-after"] = retry_after;
  return response;
}

const std::string LEGACY_429 =
    json{{"status", {{"code", 429}, {"description", "Too Many Requests"},
                     {"details", {"Przekroczono limit 20 żądań na minutę. Spróbuj ponownie po 30 sekundach."}}}}}
        .dump();
// The expected message repeats this text in full. dump() writes object keys in sorted order, so
// the comparison holds whether the parser passes the body through or parses it and dumps it again.
const std::string EXCEPTION_400 =
    json{{"exception", {{"exceptionDetailList", {{{"exceptionCode", 21405}, {"exceptionDescription", "Błąd walidacji"}}}},
                        {"serviceCode", "X"}}}}
        .dump();

TEST(KsefErrorPayload, MessagesAndWaitsOfTheAnswerShapesKsefSends) {
  struct Case {
    const char* name;
    HttpResponse response;
    std::string message;
    int retry_after;
    size_t details;
  };
  // The rows fix the order of precedence for the wait: the header beats the text (4, not 10), and
  // the description is searched but the details are not (45, not 99). Letter case is ignored, so
  // "PO 12 SEKUNDACH" gives 12, while "dopo 5 sekund" gives 0 because "po" must begin a word. The
  // header also counts for statuses other than 429, as the 401 row with a wait of 5 shows.
  const Case cases[] = {
      {"429 with Retry-After", answer(429, LEGACY_429, "30"), "[429] Too Many Requests", 30, 1},
      {"429 seconds only in the description, details not searched",
       answer(429, json{{"status", {{"code", 429}, {"description", "Limit. Spróbuj ponownie po 45 sekundach"},
                                    {"details", {"za 99 sekund"}}}}}.dump()),
       "[429] Limit. Spróbuj ponownie po 45 sekundach", 45, 1},
      {"429 object with message", answer(429, R"({"message": "Spróbuj za 7 sekund"})"), "Spróbuj za 7 sekund", 7, 0},
      {"429 object with message without seconds", answer(429, R"({"message": "Za dużo"})"), "Za dużo", 0, 0},
      {"429 object with error", answer(429, R"({"error": "Limit, PO 12 SEKUNDACH"})"), "Limit, PO 12 SEKUNDACH", 12, 0},
      {"429 plain text", answer(429, "  Spróbuj ponownie za 10 sekund \n"), "Spróbuj ponownie za 10 sekund", 10, 0},
      {"429 array", answer(429, R"(["Limit po 3 sekundach", "x"])"), "Limit po 3 sekundach", 3, 0},
      {"429 Retry-After wins over the text", answer(429, "za 10 sekund", "4"), "za 10 sekund", 4, 0},
      {"400 status shape", answer(400, R"({"status": {"code": 21405, "description": "Błędne dane"}})"),
       "[21405] Błędne dane", 0, 0},
      {"400 exception shape", answer(400, EXCEPTION_400), "Błąd KSeF: " + EXCEPTION_400, 0, 1},
      {"401 problem details", answer(401, R"({"title":"Unauthorized","status":401})"),
       R"({"title":"Unauthorized","status":401})", 0, 0},
      {"401 with Retry-After", answer(401, "", "5"), "", 5, 0},
      {"500 not JSON", answer(500, "<html>awaria</html>"), "<html>awaria</html>", 0, 0},
      {"not a word boundary", answer(429, "dopo 5 sekund"), "dopo 5 sekund", 0, 0},
  };
  for (const auto& c : cases) {
    ksef::KsefParsedError error = ksef::_parse_ksef_error_payload(c.response);
    EXPECT_EQ(error.status_code, c.response.status) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.retry_after, c.retry_after) << c.name;
    EXPECT_EQ(error.details.size(), c.details) << c.name;
  }
}

TEST(KsefErrorPayload, RetryAfterIsAWholeNumberOfSecondsOrZero) {
  // Surrounding spaces are tolerated, but a sign, a fraction or letters make the value 0. A number
  // too large for int is clamped to 2147483647 instead of wrapping round.
  const std::pair<std::string, int> cases[] = {
      {"30", 30}, {" 12 ", 12}, {"-5", 0}, {"abc", 0}, {"1.5", 0}, {"", 0}, {"99999999999999", 2147483647},
  };
  for (const auto& [header, seconds] : cases) {
    EXPECT_EQ(ksef::_extract_retry_after_seconds(answer(429, "", header)), seconds) << header;
  }
}

TEST(KsefErrorPayload, RateLimitInfoTakesTheFirstDetailOfAStatusObject) {
  // Here the first detail is preferred to the description, unlike the parsed error's message,
  // which is "[429] Too Many Requests" for the same body. The text holds two numbers, and the wait
  // must be the 30 before "sekundach", not the request limit of 20.
  auto [message, seconds] = ksef::_extract_rate_limit_info(LEGACY_429);
  EXPECT_EQ(message, "Przekroczono limit 20 żądań na minutę. Spróbuj ponownie po 30 sekundach.");
  EXPECT_EQ(seconds, 30);
}

}  // namespace

TEST(KsefErrorPayload, ReasonForLogsGivesKsefsCodesAndDescriptionsOnOneLine) {
  // The reason reads "HTTP status: [code] description: detail, detail", with "; " between several
  // exceptions. A body that is not JSON is kept, but its line breaks become spaces so that one
  // error stays on one log line. An empty body gives a fixed text.
  const std::pair<HttpResponse, std::string> cases[] = {
      {answer(400, EXCEPTION_400), "HTTP 400: [21405] Błąd walidacji"},
      {answer(400, json{{"exception", {{"exceptionDetailList", {{{"exceptionCode", 21405}, {"exceptionDescription", "Błąd"},
                                                                 {"details", {"pole from", "pole to"}}},
                                                                {{"exceptionCode", 21183}, {"exceptionDescription", "Data"}}}}}}}
                       .dump()),
       "HTTP 400: [21405] Błąd: pole from, pole to; [21183] Data"},
      {answer(400, json{{"title", "Bad Request"}, {"errors", {{{"code", 21405}, {"description", "Zły zakres"}}}}}.dump()),
       "HTTP 400: [21405] Zły zakres"},
      {answer(403, json{{"title", "Forbidden"}, {"status", 403}, {"detail", "Brak uprawnienia InvoiceRead."},
                        {"reasonCode", "missing-permissions"}}.dump()),
       "HTTP 403: [missing-permissions] Forbidden: Brak uprawnienia InvoiceRead."},
      {answer(429, LEGACY_429), "HTTP 429: [429] Too Many Requests: Przekroczono limit 20 żądań na minutę. Spróbuj ponownie po 30 sekundach."},
      {answer(502, "<html>\n<b>Bad gateway</b>\n</html>"), "HTTP 502: <html> <b>Bad gateway</b> </html>"},
      {answer(500, ""), "HTTP 500: brak opisu"},
  };
  for (const auto& [response, reason] : cases) {
    EXPECT_EQ(ksef::describe_ksef_error(response), reason);
    // The parsed error carries the same reason, so both ways of getting it have to agree for each
    // shape.
    EXPECT_EQ(ksef::_parse_ksef_error_payload(response).reason, reason);
  }
  std::string long_body(2000, 'x');
  // A long body must be cut. The 2000 characters sent here have to shrink to fewer than 600 bytes,
  // prefix included.
  EXPECT_LT(ksef::describe_ksef_error(answer(500, long_body)).size(), 600u);
}
