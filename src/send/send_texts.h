// The texts the send job, the status refresh and the send endpoints write into drafts and
// answers.
#pragma once

namespace draft_send {

inline constexpr const char* SEND_STARTING = "Rozpoczynam wysyłkę do KSeF...";
inline constexpr const char* SEND_FAILED = "Błąd wysyłki do KSeF: ";
// A draft KSeF may hold: it is refreshed, not sent again.
inline constexpr const char* HELD_BY_KSEF = "Faktura jest przetwarzana w KSeF. Odśwież status.";
inline constexpr const char* NO_SEND_ANSWER = "Brak odpowiedzi KSeF na wysłanie faktury (";
inline constexpr const char* RATE_LIMITED_POLL = "Limit zapytań KSeF wstrzymał sprawdzanie statusu: ";
inline constexpr const char* STATUS_UPDATED = "Status faktury zaktualizowany.";
inline constexpr const char* STATUS_REFRESHED = "Status faktury został odświeżony.";
inline constexpr const char* STILL_SENDING = "Wysyłka jeszcze trwa. Poczekaj na zakończenie i spróbuj ponownie.";
inline constexpr const char* PREVIOUS_SEND_FAILED = "Poprzednia wysyłka zakończyła się błędem: ";
inline constexpr const char* NO_REFERENCES = "Brak referencji sesji lub faktury KSeF dla tego draftu.";
inline constexpr const char* NOT_IN_SESSION =
    "KSeF nie otrzymał faktury w sesji wysyłki (sesja jest zamknięta i nie zawiera jej). Można ją wysłać ponownie.";

}  // namespace draft_send
