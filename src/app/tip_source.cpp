/*
 * Walks a list of zero-ended UTF-16 tips and keeps its position in the shared TipState, so that a
 * later run continues where this one stopped. The constructor reads the identifier from unit 0 and
 * restores a stored offset only when the identifier matches and the offset lies inside the
 * resource. advance steps past the current tip, or wraps to the first tip, and writes the new
 * offset back. current_text cuts the text at the next zero unit. tip_source() binds the
 * compiled-in list to settings().tip once for the whole process.
 */
#include "app/tip_source.h"

namespace corvasta {
namespace {

// The identifier, each tip with its terminator, and the empty text that ends the list.
constexpr char16_t tips[] =
    u"\u0100"
    u"You can press F1 to get context-sensitive help.\0"
    u"The forum for Corvasta support can be accessed using the Forum command on the Help menu.\0"
    u"Many useful commands are available on the \"right click\" context menus.\0"
    u"The text to search for, and its replacement, can span multiple lines. Just copy it from a source file and "
    u"paste it into Corvasta, then make sure that both \"Regular Expression\" and \"Replacement Format\" are not "
    u"checked.\0"
    u"If you load a test file, you can use it to test your replacement, before committing the changes to your "
    u"files.\0"
    u"If you make a mistake and trash your files, you can instantly restore them using the Undo command on the "
    u"Edit menu.\0"
    u"If you accidentally change the character encoding, you can reset it to the default by double clicking "
    u"anywhere on the background of the Replace panel.\0"
    u"If you want to confirm that the parentheses in your regular expression will have the intended effect, load "
    u"a test file, then run the Test Sub-expressions command on the Edit menu.\0"
    u"If you use literal expressions to edit files created on Unix or Mac computers, you should specify the "
    u"appropriate \"Literal line break characters\" on the Options panel.\0"
    u"You can do lookahead searching, so that matched text must be followed by characters, which are not included "
    u"in the match. For example, \"xyz(?=abc)\" matches \"xyz\" only if it is followed by \"abc\". For more "
    u"information, see \"Forward Lookahead Asserts\", in the online help for regular expressions.\0";

// Ties the first unit to tip_set_identifier, so that the constructor's comparison with the stored
// tip_set can match this list.
static_assert(tips[0] == tip_set_identifier);

}  // namespace

// The literal's own terminator is the list's end marker.
std::u16string_view tips_resource() { return std::u16string_view(tips, std::size(tips)); }

TipSource::TipSource(std::u16string_view resource, TipState& state) : resource_(resource), state_(state) {
  if (resource_.empty()) return;
  identifier_ = static_cast<std::uint16_t>(resource_[0]);
  block_ = 1;
  // A stored position is used only when it has the same identifier and a non-negative offset
  // inside the resource. Otherwise current_ stays empty, and the first advance starts at the first
  // tip.
  if (state_.tip_set == identifier_ && state_.offset >= 0 &&
      *block_ + static_cast<std::size_t>(state_.offset) < resource_.size())
    current_ = *block_ + static_cast<std::size_t>(state_.offset);
}

void TipSource::advance() {
  if (!block_) return;
  const std::u16string_view text = current_text();
  // A tip of n units at position p moves current_ to p + n + 1, the unit after its terminator. At
  // the empty end marker, the text is empty, so current_ wraps to block_.
  if (current_ && !text.empty())
    current_ = *current_ + text.size() + 1;
  else
    current_ = block_;
  state_.tip_set = identifier_;
  state_.offset = static_cast<std::int32_t>(*current_ - *block_);
}

std::u16string_view TipSource::current_text() const {
  if (!current_ || *current_ >= resource_.size()) return {};
  const std::u16string_view rest = resource_.substr(*current_);
  return rest.substr(0, rest.find(u'\0'));
}

TipSource& tip_source() {
  static TipSource source(tips_resource(), settings().tip);
  return source;
}

}  // namespace corvasta
