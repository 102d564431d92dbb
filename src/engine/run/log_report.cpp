/*
 * Writes the fixed lines of the command reports to a LogSink: a failed file, a binary file, the
 * run totals, and the settings block of a Replace All. Each two-part line writes its label without
 * ending the line, then its value, which ends it. Local times are rendered through Boost
 * date_time, and an automatic encoding is shown with its fallback.
 */
#include "engine/run/log_report.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "files/encoding_detection.h"

namespace corvasta {
namespace rc = boost::regex_constants;

std::wstring local_time_text() {
  return boost::posix_time::to_simple_wstring(boost::posix_time::second_clock::local_time());
}

std::wstring local_time_text(std::time_t moment) {
  using boost::posix_time::ptime;
  // from_time_t gives a UTC time; c_local_adjustor moves it into the C library's local zone, so
  // the text matches what local_time_text() gives for the current moment.
  const ptime utc = boost::posix_time::from_time_t(moment);
  return boost::posix_time::to_simple_wstring(boost::date_time::c_local_adjustor<ptime>::utc_to_local(utc));
}

namespace {

const wchar_t* truth(bool value) { return value ? L"true" : L"false"; }

}  // namespace

void WriteFileFailure(LogSink& log, const std::wstring& path, const std::wstring& error) {
  // The line is left open here, so the error text follows on the same line in its own colour.
  log.Write(path + L": ", log_normal, false);
  log.Write(error, log_error, true);
}

void WriteBinaryFile(LogSink& log, const std::wstring& path) {
  log.Write(path + L": binary, left as it is", log_muted, true);
}

void WriteRunTotals(LogSink& log, std::size_t searched, std::uint64_t modified, std::uint64_t changes) {
  log.Write(L"Number of files searched: " + std::to_wstring(searched) + L"\nNumber of files modified: " +
                std::to_wstring(modified) + L"\nTotal changes made: " + std::to_wstring(changes),
            log_normal, true);
}

std::wstring shown_encoding(const SearchSpec& spec) {
  // Only an automatic encoding gets its fallback, e.g. "Automatic" with fallback "windows-1252"
  // gives "Automatic (else windows-1252)".
  if (!is_automatic_encoding(spec.encoding)) return spec.encoding;
  return spec.encoding + L" (else " + spec.fallback_encoding + L")";
}

void WriteCommandHeader(LogSink& log, const SearchSpec& spec) {
  const auto row = [&log](const wchar_t* label, const std::wstring& value) {
    log.Write(label, log_normal, false);
    log.Write(value, log_normal, true);
  };
  log.Write(L"{", log_normal, true);
  row(L"\tTime:  ", local_time_text());
  row(L"\tSearch Pattern:  ", spec.pattern);
  row(L"\tReplacement Format:  ", spec.replacement);
  row(L"\tCharacter Encoding:  ", shown_encoding(spec));
  row(L"\tRoot folder:  ", spec.root_folder);
  row(L"\tInclude Filter:  ", spec.include_filter);
  row(L"\tExclude Filter:  ", spec.exclude_filter);
  // Most of these settings are Boost regex flags whose set bit means the opposite: literal set
  // means no regular expression, and icase set means case is ignored. Only format_literal is
  // reported true when set.
  row(L"\tRegular Expression:  ", truth((spec.syntax_options & rc::literal) == 0));
  row(L"\tMatch Words:  ", truth(spec.whole_words));
  row(L"\tMatch Case:  ", truth((spec.syntax_options & rc::icase) == 0));
  row(L"\t\".\" matches null characters:  ", truth((spec.match_flags & rc::match_not_dot_null) == 0));
  row(L"\t\".\" matches end of line characters:  ", truth((spec.match_flags & rc::match_not_dot_newline) == 0));
  row(L"\tLiteral Replacement Format:  ", truth((spec.format_flags & rc::format_literal) != 0));
  row(L"\tSearch Subfolders:  ", truth(spec.search_subfolders));
  log.Write(L"}", log_normal, true);
}

}  // namespace corvasta
