// The forward-only XML reader under the GML and LandXML readers: one node at a time, with the
// current node's kind, names and value, its attributes, and a skip to the end of an element.
// It builds no tree and holds only the current node, so files of hundreds of megabytes stream
// through in constant memory.
//
// Outside XML is read defensively: no DTD is loaded, no entity is expanded and nothing beyond
// the given input is ever opened (no local file, no network). A document that declares entities
// is refused with an error that names the line of the declaration, and one that refers to an
// entity it does not declare with an error that names the entity. Text nodes of any length are
// read (a posList of a county boundary runs to tens of megabytes): without entities, what the
// parser holds is bounded by the input.
#pragma once

#include "SysErrors.h"

#include <QIODevice>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

/// \brief An XML input that cannot be opened, or a reader that cannot be created.
class EXmlReadError : public Exception
{
public:
    EXmlReadError(const QString &aMessage, const QString &aFileName)
        : Exception(aMessage), FFileName(aFileName)
    {
    }
    const QString &FileName() const noexcept { return FFileName; }

private:
    QString FFileName;
};

/// \brief Whether the reader frees a stream handed to it.
enum class TStreamOwnership { soReference, soOwned };

/// \brief Kinds of the nodes ReadXml delivers. Attributes (2) are reached only through
/// MoveToFirstAttribute/MoveToNextAttribute, never by ReadXml.
enum TXmlNodeType : int {
    xntNone = 0,
    xntElement = 1,
    xntAttribute = 2,
    xntText = 3,
    xntCDATA = 4,
    xntProcessingInstruction = 7,
    xntComment = 8,
    xntDocumentType = 10,
    xntWhitespace = 13,
    xntEndElement = 15,
    xntXmlDeclaration = 17
};

struct TXmlSaxReaderPrivate;

/// \brief Forward-only pull reader of one XML document.
///
/// Create it, call ReadXml in a loop and inspect each node it delivers; walk an element's
/// attributes with MoveToFirstAttribute/MoveToNextAttribute and return with MoveToElement.
/// Reading never raises: ReadXml returns false at the end of the document and on an error, and
/// errorLineNumber() then tells the two apart (0 at a complete end).
class TXmlSaxReader
{
public:
    /// \brief Reads the file aPath. EXmlReadError when it does not exist or cannot be opened.
    explicit TXmlSaxReader(const QString &aPath);
    /// \brief Reads from aStream, which must be open for reading. With soOwned the reader frees
    /// the stream; with soReference the caller frees it after the reader. aName names the input
    /// in error messages.
    TXmlSaxReader(QIODevice *aStream, TStreamOwnership aStreamOwnership, const QString &aName = QString());
    ~TXmlSaxReader();
    TXmlSaxReader(const TXmlSaxReader &) = delete;
    TXmlSaxReader &operator=(const TXmlSaxReader &) = delete;

    /// \brief Reads the next node. True when one was read; false at the end of the document or
    /// on an error, which leaves its line in errorLineNumber() and its text in ErrorText().
    bool ReadXml();

    /// \brief Kind of the node last read (a TXmlNodeType value); xntAttribute while on an attribute.
    int NodeType() const noexcept;
    /// \brief Line of the error that stopped ReadXml; 0 while there was none.
    quint32 errorLineNumber() const noexcept { return FErrorLineNumber; }
    /// \brief The error that stopped ReadXml, naming the input and the line; empty while there was none.
    QString ErrorText() const;
    /// \brief The file name (or the name given with a stream) that errors name.
    const QString &FileName() const noexcept { return FName; }

    QString GetLocalName() const;
    /// \brief The namespace prefix; empty when there is none.
    QString GetPrefix() const;
    /// \brief "prefix:local", or the local name without a prefix.
    QString GetQualifiedName() const;
    /// \brief Text of a text node or value of an attribute; empty for an element.
    QString GetValue() const;
    /// \brief The namespace URI of the element or attribute; empty when it has none.
    QString GetNamespaceUri() const;

    /// \brief The same as UTF-8 bytes, valid until the reader moves on; for hot loops that
    /// compare names without converting them.
    std::string_view LocalNameUtf8() const noexcept;
    /// \brief "prefix:local" as UTF-8; the reader keeps one copy of each name, so the view's
    /// address stays the same for every node of that name while the reader lives.
    std::string_view QualifiedNameUtf8() const noexcept;
    std::string_view ValueUtf8() const noexcept;
    std::string_view NamespaceUriUtf8() const noexcept;

    /// \brief Nesting depth of the current node: the root element is 0, its children and its
    /// attributes 1.
    quint32 GetDepth() const noexcept;
    /// \brief True for an element written as an empty tag; no end node follows it.
    bool IsEmptyElement() const noexcept;
    /// \brief Line of the current node in the input (from 1).
    quint32 GetLineNumber() const noexcept;
    /// \brief How far the parser has got through the input, from 0 to 1 (what it was handed
    /// runs a buffer ahead of the node); -1 when the input's size is not known.
    double InputFraction() const;

    bool MoveToFirstAttribute();
    bool MoveToNextAttribute();
    /// \brief Moves back from an attribute to its element.
    void MoveToElement();

    /// \brief Leaves the element elementName that the reader is on or inside: reads until that
    /// element's own end tag (nested elements of the same name are passed over whole). On the
    /// start of an empty element it reads nothing. Returns at the end of the document or after
    /// an error.
    void GoToEndElement(const QString &elementName);

    /// \brief On the start of an element whose whole content is one text node (or nothing),
    /// with its end parsed already: moves to the end tag and gives the text in aText, valid
    /// until the reader moves on. Otherwise false, and the reader stays where it was; the caller
    /// then reads the content node by node. For hot loops over elements such as <P>1 2 3</P>.
    bool ReadSimpleElementText(std::string_view &aText) noexcept;

    /// \brief The value of the first attribute of the current element whose local name is
    /// keyAttrName (case-sensitive, prefix ignored); empty when there is none. The reader stays
    /// on the element.
    QString GetAttributeValue(const QString &keyAttrName);
    QString GetAttributeValue(std::string_view keyAttrNameUtf8);

private:
    void Start(const QString &aUrl);
    void SetError(quint32 aLine, const QString &aText);

    std::unique_ptr<TXmlSaxReaderPrivate> d;
    QString FName;
    quint32 FErrorLineNumber = 0;
    QString FErrorText;
    friend struct TXmlSaxReaderPrivate;
};
