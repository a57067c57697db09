// The address and answer grammars of the HTTP client (Boost.Spirit Qi, kept in this one file so that
// only it pays Spirit's compile time).
#include "http/detail/Parsing.h"

#include <boost/spirit/include/qi.hpp>

#include <functional>

namespace http::detail {

namespace qi = boost::spirit::qi;
using Iterator = std::string::const_iterator;
using Rule = qi::rule<Iterator>;

// A header line: name (letters, digits, '-'; possibly empty), ':', blanks (dropped), value up to the
// line end (trailing blanks kept), CR LF. The handler sees each complete line once. The rules hold
// only primitive parsers, which are copied into them, so they outlive this function safely.
Rule createHeaderRule(std::function<void(const std::string&, const std::string&)> handler)
{
    using Parsed = boost::fusion::vector<std::string, std::string>;
    return (qi::as_string[*qi::char_("A-Za-z0-9-")] >> ':' >> qi::omit[*qi::lit(' ')] >>
            qi::as_string[*(qi::char_ - '\r' - '\n')] >> qi::lit("\r\n"))[(
        [handler](const Parsed& parsed) { handler(boost::fusion::at_c<0>(parsed), boost::fusion::at_c<1>(parsed)); })];
}

// "/" followed by printable ASCII other than the blank; the handler sees the whole text with its "/".
Rule createAbsPathAndQueryRule(std::function<void(const std::string&)> handler)
{
    return qi::lit('/') >>
        qi::as_string[*qi::char_('\x21', '\x7e')][([handler](const std::string& rest) { handler("/" + rest); })];
}

AddressInfo parseAddress(const std::string& address)
{
    AddressInfo info;
    const auto setHttps = [&info] {
        info.https = true;
        info.port = "https";
    };
    const auto setHost = [&info](const std::string& host) { info.host = host; };
    const auto setPort = [&info](unsigned port) { info.port = std::to_string(port); };
    const auto setPath = [&info](const std::string& path) { info.absPathAndQuery = path; };

    // The https flag is set only once the whole "https://" has matched, so a host that starts with
    // "https" is never taken for a scheme.
    const Rule scheme = qi::lit("https://")[setHttps] | qi::lit("http://");
    const qi::rule<Iterator, std::string()> host = +qi::char_("A-Za-z0-9.-");
    const Rule port = qi::lit(':') >> qi::uint_[setPort];
    // Rules are referenced, not copied, by the rules built from them: keep each one named.
    const Rule path = createAbsPathAndQueryRule(setPath);
    const Rule whole = -scheme >> host[setHost] >> -port >> -path >> qi::eoi;

    Iterator first = address.begin();
    if (!qi::parse(first, address.end(), whole))
        throw Exception("Illegal address format");
    return info;
}

Response parseResponse(const std::string& text)
{
    Response response;
    const auto setStatus = [&response](unsigned code) { response.statusCode = toStatusCode(code); };
    // A later line replaces the value of an earlier one whose name differs only in letter case.
    const auto addHeader = [&response](const std::string& name, const std::string& value) {
        response.headers[name] = value;
    };

    const qi::uint_parser<unsigned, 10, 3, 3> status;
    const Rule statusLine =
        qi::lit("HTTP/1.1 ") >> status[setStatus] >> ' ' >> *(qi::char_ - '\r' - '\n') >> qi::lit("\r\n");
    const Rule header = createHeaderRule(addHeader);
    const Rule head = statusLine >> *header >> qi::lit("\r\n");

    Iterator first = text.begin();
    if (!qi::parse(first, text.end(), head))
        throw Exception("Incorrect server response");
    response.messageBody.assign(first, text.end());
    return response;
}

Response::StatusCode toStatusCode(unsigned number)
{
    const bool known = number == 100 || number == 101 || (number >= 200 && number <= 206) ||
        (number >= 300 && number <= 305) || number == 307 || (number >= 400 && number <= 417) ||
        (number >= 500 && number <= 505);
    return known ? static_cast<Response::StatusCode>(number) : Response::Unknown;
}

} // namespace http::detail
