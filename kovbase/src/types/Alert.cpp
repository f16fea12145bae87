#include "kovbase/types/Alert.hpp"

#include <istream>
#include <limits>
#include <locale>
#include <new>
#include <ostream>
#include <utility>

#include <boost/optional.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {
namespace types {

namespace {

// Members of the JSON object, used as property-tree paths ("." separated; none
// holds a dot, so each names a member of the top-level object).
const char* const NOTIFICATION_METHOD_PATH = "nm";
const char* const RECIPIENT_PATH = "rcp";
const char* const TEXT_PATH = "txt";
const char* const UUID_PATH = "uuid";
const char* const PRIORITY_PATH = "prio";

const char* const MISSING_ITEM = "unable to find mandatory item: ";
const char* const IN_ALERT_TEXT = " in string describing Alert variable: ";
const char* const CANNOT_CREATE = "Can not create Alert variable from string: ";

using Tree = boost::property_tree::ptree;

// The text of a member of the object: a JSON string, or the literal text of a number,
// true, false or null. None when the member is absent, or when it holds an object or
// array with members: that is no text, and reading it as one would drop its content.
boost::optional<std::string> memberText(const Tree& tree, const char* path)
{
    const boost::optional<const Tree&> member = tree.get_child_optional(path);
    if (!member || !member->empty()) {
        return boost::none;
    }
    return member->data();
}

// An unsigned decimal by stream extraction in `locale`, which must take the whole
// text but white space around it. None otherwise, and for a minus sign, which the
// extraction would accept and wrap round ("-1" as the largest value).
boost::optional<unsigned int> unsignedIn(const std::string& text, const std::locale& locale)
{
    const std::string::size_type first = text.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string::npos && text[first] == '-') {
        return boost::none;
    }
    detail::ThrowingIStringStream stream(text);
    stream.imbue(locale);
    unsigned int value = 0;
    stream >> value;
    if (stream.fail()) {
        return boost::none;
    }
    stream >> std::ws;
    if (!stream.eof()) {
        return boost::none;
    }
    return value;
}

// The priority as written: plain digits, whatever locale the process runs in.
// Texts written by a host whose global locale groups digits ("1.234.567") are
// still read, in that locale, but only when the plain reading fails, so that a
// grouping locale cannot change what a plain text means.
boost::optional<unsigned int> priorityOf(const std::string& text)
{
    const boost::optional<unsigned int> plain = unsignedIn(text, std::locale::classic());
    return plain ? plain : unsignedIn(text, std::locale());
}

std::string priorityText(unsigned int priority)
{
    detail::ThrowingOStringStream stream;
    stream.imbue(std::locale::classic());
    stream << priority;
    return stream.str();
}

// The text the JSON reader gets. Its reader skips three bytes whenever the first
// one is 0xEF, taking them for a byte-order mark: the mark is removed here when
// it is whole, and a blank put before any other leading 0xEF, so that the
// reader sees that byte and refuses it.
std::string readableText(const std::string& json)
{
    const char* const MARK = "\xEF\xBB\xBF";
    std::string text = json.compare(0, 3, MARK) == 0 ? json.substr(3) : json;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
        text.insert(0, 1, ' ');
    }
    return text;
}

} // namespace

Alert::Alert()
    : notificationMethod(NM_UNKNOWN), recipient(), text(), uuid(), priority(std::numeric_limits<unsigned int>::max())
{
}

Alert::Alert(NotificationMethod notificationMethod_, const std::string& recipient_, const std::string& text_,
             const std::string& uuid_, unsigned int priority_)
    : notificationMethod(notificationMethod_), recipient(recipient_), text(text_), uuid(uuid_), priority(priority_)
{
}

Alert::Alert(const std::string& json) : Alert()
{
    detail::ThrowingIStringStream stream(readableText(json));
    try {
        Tree tree;
        // The whole text is one JSON document; anything after it but white space is an error.
        boost::property_tree::read_json(stream, tree);

        // Looked up in this order, so the first key that fails names the failure.
        const boost::optional<std::string> method = memberText(tree, NOTIFICATION_METHOD_PATH);
        if (!method) {
            KOV_RAISE(TypeMarshallingException, MISSING_ITEM << NOTIFICATION_METHOD_PATH << IN_ALERT_TEXT << json);
        }
        // Through the method's stream operator (named, so that no conversion to int can
        // stand in for it): its first word, which must be an exact name.
        detail::ThrowingIStringStream methodStream(*method);
        ::operator>>(methodStream, notificationMethod);

        const boost::optional<std::string> recipientItem = memberText(tree, RECIPIENT_PATH);
        if (!recipientItem) {
            KOV_RAISE(TypeMarshallingException, MISSING_ITEM << RECIPIENT_PATH << IN_ALERT_TEXT << json);
        }
        recipient = *recipientItem;

        const boost::optional<std::string> textItem = memberText(tree, TEXT_PATH);
        if (!textItem) {
            KOV_RAISE(TypeMarshallingException, MISSING_ITEM << TEXT_PATH << IN_ALERT_TEXT << json);
        }
        text = *textItem;

        const boost::optional<std::string> uuidItem = memberText(tree, UUID_PATH);
        if (!uuidItem) {
            KOV_RAISE(TypeMarshallingException, MISSING_ITEM << UUID_PATH << IN_ALERT_TEXT << json);
        }
        uuid = *uuidItem;

        // A priority that is no unsigned decimal counts as missing.
        const boost::optional<std::string> priorityMember = memberText(tree, PRIORITY_PATH);
        const boost::optional<unsigned int> priorityItem = priorityMember ? priorityOf(*priorityMember) : boost::none;
        if (!priorityItem) {
            KOV_RAISE(TypeMarshallingException, MISSING_ITEM << PRIORITY_PATH << IN_ALERT_TEXT << json);
        }
        priority = *priorityItem;
    } catch (const kovbase::Exception&) {
        throw;
    } catch (const std::bad_alloc&) { throw; } catch (const std::exception& exception) {
        KOV_RAISE(TypeMarshallingException, CANNOT_CREATE << json << ". Caught exception: " << detail::wholeWhat(exception));
    } catch (...) {
        KOV_RAISE(TypeMarshallingException, CANNOT_CREATE << json << ". Caught unknown exception");
    }
}

bool Alert::operator==(const Alert& other) const
{
    return notificationMethod == other.notificationMethod && recipient == other.recipient && text == other.text &&
           uuid == other.uuid && priority == other.priority;
}

std::string Alert::toString() const
{
    // The method's name first, through its stream operator (named, so that no conversion
    // to int can stand in for it): a method without a name throws before anything is built.
    detail::ThrowingOStringStream methodName;
    ::operator<<(methodName, notificationMethod);

    Tree tree;
    tree.put(NOTIFICATION_METHOD_PATH, methodName.str());
    tree.put(RECIPIENT_PATH, recipient);
    tree.put(TEXT_PATH, text);
    tree.put(UUID_PATH, uuid);
    tree.put(PRIORITY_PATH, priorityText(priority));

    // A failure inside the stream leaves as itself (std::bad_alloc), not as the
    // writer's "write error", which it would otherwise become.
    detail::ThrowingOStringStream stream;
    boost::property_tree::write_json(stream, tree, false);

    // The writer ends its output with a line break; the text is one line without it.
    std::string json = stream.str();
    const std::string::size_type end = json.find_last_not_of("\r\n");
    json.erase(end == std::string::npos ? 0 : end + 1);
    json.erase(0, json.find_first_not_of("\r\n"));
    return json;
}

} // namespace types
} // namespace kovbase

std::ostream& operator<<(std::ostream& stream, const kovbase::types::Alert& alert)
{
    return stream << alert.toString();
}

std::istream& operator>>(std::istream& stream, kovbase::types::Alert& alert)
{
    std::string word;
    // Memory exhausted while the word is read leaves as itself, not as a text
    // cut short that cannot be read.
    kovbase::detail::readWord(stream, word);
    // Built completely before the target is touched, so a failed read leaves it as it was.
    kovbase::types::Alert read(word);
    alert = std::move(read);
    return stream;
}
