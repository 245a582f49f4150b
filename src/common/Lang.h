// The translation engine. The programs' own texts are Polish; a language file (".lng", an ini
// file) replaces them at run time: [Translations] rewrites properties of forms and their
// components ("Form.Component.Property=value"), [Messages] gives message texts by key.
//
// Names map onto Qt as follows: a form is a top-level object and a component one of its
// descendants, both found by objectName ignoring case; a property is a Qt property found by
// name ignoring case. The language files' names "Caption" (text, title or windowTitle, whichever
// the object has) and "Hint" (toolTip) are accepted too. Widget lists ("Items", "Lines") and
// the application's top-level windows are supplied by the widget layer (LangUi).
#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TIniFile;

using TNotifyEvent = std::function<void(QObject *Sender)>;
/// \brief Called before a property is set; may change the new value.
using TLanguageNotifyEvent = std::function<void(QObject *Sender, QObject *AComponent, const QString &PropertyName,
                                                const QString &OldValue, QString &NewValue)>;
/// \brief Lets a form translate a key itself; set aHandled to stop the engine setting it.
using TManualTranslateEvent =
    std::function<void(QObject *Sender, const QString &aPropertyName, const QString &aNewValue, bool &aHandled)>;

/// \brief Access to one translatable property of an object.
struct TLanguageProperty {
    enum TKind { pkString, pkInteger, pkList };
    TKind Kind = pkString;
    /// The current value as text (empty when it has none).
    std::function<QString()> GetText;
    /// Sets a QString (pkString), int (pkInteger) or QStringList (pkList); false when refused.
    std::function<bool(const QVariant &)> SetValue;
};

/// \brief Finds property aName of aObject; false when this resolver does not know it.
using TLanguagePropertyResolver =
    std::function<bool(QObject *aObject, const QString &aName, TLanguageProperty &aProperty)>;
/// \brief The objects a key without owner starts from (the application's forms).
using TLanguageRootsProvider = std::function<QObjectList()>;

/// \brief The translation engine over one language file.
class TLanguage : public QObject
{
    Q_OBJECT
public:
    explicit TLanguage(QObject *AOwner = nullptr);
    ~TLanguage() override;

    QString LanguageFile() const;
    void SetLanguageFile(const QString &aFileName);
    /// \brief The keys of [Translations] to apply (filled from the file unless UseProperties).
    QStringList Properties() const { return FProperties; }
    void SetProperties(const QStringList &aProperties) { FProperties = aProperties; }
    QString Separator() const { return FSeparator; }
    /// \brief Stores the value unless it is blank after trimming; then ",".
    void SetSeparator(const QString &aSeparator);
    bool UseProperties() const { return FUseProperties; }
    void SetUseProperties(bool aValue) { FUseProperties = aValue; }
    bool CreateEmptyMessagesKeys() const { return FCreateEmptyMessagesKeys; }
    void SetCreateEmptyMessagesKeys(bool aValue) { FCreateEmptyMessagesKeys = aValue; }

    const TNotifyEvent &OnBeforeTranslation() const { return FOnBeforeTranslation; }
    void SetOnBeforeTranslation(TNotifyEvent aEvent) { FOnBeforeTranslation = std::move(aEvent); }
    const TNotifyEvent &OnAfterTranslation() const { return FOnAfterTranslation; }
    void SetOnAfterTranslation(TNotifyEvent aEvent) { FOnAfterTranslation = std::move(aEvent); }
    const TLanguageNotifyEvent &OnTranslate() const { return FOnTranslate; }
    void SetOnTranslate(TLanguageNotifyEvent aEvent) { FOnTranslate = std::move(aEvent); }
    const TManualTranslateEvent &OnManualTranslate() const { return fOnManualTranslate; }
    void SetOnManualTranslate(TManualTranslateEvent aEvent) { fOnManualTranslate = std::move(aEvent); }

    /// \brief Applies [Translations]. With an owner and a section only the keys "<section>.…"
    /// apply, relative to the owner; without an owner keys start at the application's forms.
    /// A key naming a missing object or property, or a value that does not convert, changes nothing.
    void Translate(QObject *aTransOwner, const QString &aSection);
    /// \brief The text of the key in [Messages]; the key itself when missing or empty.
    QString TranslateUserMessage(const QString &sMessage);
    /// \brief The text of the key in aSourceSection ([Messages] when empty), else the default;
    /// "#13#10" and "#13" become CR LF, "#10" LF.
    QString TranslateUserMessage2(const QString &sMessageKey, const QString &sDefaultMessage,
                                  const QString &aSourceSection);

    /// \brief Properties of a string kind (QString, QByteArray).
    static bool StringProperty(const QMetaProperty &aProperty);
    /// \brief Properties of an integer kind.
    static bool IntegerProperty(const QMetaProperty &aProperty);

    /// \brief Adds a resolver asked before the Qt property lookup (widget lists and the like).
    static void RegisterPropertyResolver(const QString &aName, TLanguagePropertyResolver aResolver);
    /// \brief Sets where keys without an owner start (default: the application object's children).
    static void SetRootsProvider(TLanguageRootsProvider aProvider);

private:
    TIniFile &File() const;
    // The stored text of a message key; a missing key is added with aNewValue when empty keys
    // are to be created (and the file exists).
    QString ReadMessage(const QString &aSection, const QString &aKey, const QString &aNewValue);
    void ApplyKey(QObject *aTransOwner, const QString &aKey, const QString &aValue);

    QString FIniFile;
    QStringList FProperties;
    QString FSeparator = QStringLiteral(";");
    bool FUseProperties = false;
    bool FCreateEmptyMessagesKeys = false;
    TNotifyEvent FOnBeforeTranslation;
    TNotifyEvent FOnAfterTranslation;
    TLanguageNotifyEvent FOnTranslate;
    TManualTranslateEvent fOnManualTranslate;
    mutable std::unique_ptr<TIniFile> FFile; // the language file, read again when it changes
    // Messages are fetched from background work too; the file object is shared.
    mutable QMutex FLock;
};

/// \brief The process-wide engine (created at first use: no file, separator ";").
TLanguage *GlobalLanguage();
/// \brief Frees the process-wide engine (program end).
void DoneGlobalLanguage();

/// \brief Every message shown to the user: TranslateUserMessage2 of the global engine; when that
/// is empty, the key itself less a leading "msg".
QString TranslateUserMsg(const QString &Key, const QString &DefaultText, const QString &Section = QString());
