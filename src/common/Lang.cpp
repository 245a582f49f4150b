/*
 * Translates the properties of live Qt objects and looks up message texts, both from one ini
 * language file. Translate collects the entries first, then passes those that apply to ApplyKey,
 * which walks the dotted name from object to object, finds the property and sets the converted
 * value. Message lookups go through ReadMessage, which can also add a missing key to the file.
 * FLock guards the file object that both paths share; the property resolvers and the roots
 * provider are process-wide and have their own lock. Handlers, resolvers and property setters run
 * with these locks released, since the mutexes are not recursive and such code may call back in.
 */
#include "Lang.h"

#include "IniFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMetaProperty>
#include <QMutexLocker>
#include <QQueue>

#include <utility>
#include <vector>

namespace {

const QString TranslationsSection = QStringLiteral("Translations");
const QString MessagesSection = QStringLiteral("Messages");

struct TResolvers {
    QMutex Lock;
    std::vector<std::pair<QString, TLanguagePropertyResolver>> List;
    TLanguageRootsProvider Roots;
};

// The static is built at the first call, so a resolver can be registered even from the static
// initialisers of another source file.
TResolvers &Resolvers()
{
    static TResolvers resolvers;
    return resolvers;
}

QObjectList Roots()
{
    TLanguageRootsProvider provider;
    {
        // The provider is copied under the lock and called after it is released, so it may itself
        // use RegisterPropertyResolver or SetRootsProvider without a deadlock.
        QMutexLocker lock(&Resolvers().Lock);
        provider = Resolvers().Roots;
    }
    if (provider)
        return provider();
    QObject *app = QCoreApplication::instance();
    return app ? app->children() : QObjectList();
}

bool SameName(const QString &aObjectName, const QString &aName)
{
    // An unnamed object never matches, not even an empty name.
    return !aObjectName.isEmpty() && aObjectName.compare(aName, Qt::CaseInsensitive) == 0;
}

// Forms own all their components however deeply they sit in the widget tree; the nearest
// match wins, so that "Frame1.Button1" and a form's own "Button1" stay apart.
QObject *FindComponent(QObject *aOwner, const QString &aName)
{
    // First in, first out gives a level-by-level search: the direct children are all compared
    // before the first grandchild. The owner itself is not compared.
    QQueue<QObject *> queue;
    for (QObject *child : aOwner->children())
        queue.enqueue(child);
    while (!queue.isEmpty()) {
        QObject *object = queue.dequeue();
        if (SameName(object->objectName(), aName))
            return object;
        for (QObject *child : object->children())
            queue.enqueue(child);
    }
    return nullptr;
}

QMetaProperty FindMetaProperty(const QObject *aObject, const QString &aName)
{
    const QMetaObject *meta = aObject->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Read-only properties are passed over, so an invalid result means that nothing settable
        // has this name.
        if (property.isWritable() && aName.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0)
            return property;
    }
    return {};
}

// The first candidate that exists as a writable property decides. For "Caption" a push button has
// both "text" and the "windowTitle" of every widget, and gets "text"; a group box has no "text"
// and gets "title". If the property found has an unsupported type, the search ends there instead
// of trying the next candidate.
bool ResolveQtProperty(QObject *aObject, const QString &aName, TLanguageProperty &aProperty)
{
    QStringList candidates{aName};
    if (aName.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
        candidates = {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("windowTitle")};
    else if (aName.compare(QLatin1String("Hint"), Qt::CaseInsensitive) == 0)
        candidates = {QStringLiteral("toolTip")};
    for (const QString &candidate : candidates) {
        const QMetaProperty property = FindMetaProperty(aObject, candidate);
        if (!property.isValid())
            continue;
        if (TLanguage::StringProperty(property))
            aProperty.Kind = TLanguageProperty::pkString;
        else if (TLanguage::IntegerProperty(property))
            aProperty.Kind = TLanguageProperty::pkInteger;
        else if (property.metaType().id() == QMetaType::QStringList)
            aProperty.Kind = TLanguageProperty::pkList;
        else
            return false; // a kind that takes no text
        const QByteArray name(property.name());
        // The accessors hold the bare object pointer, so an aProperty filled here must not be used
        // after the object is destroyed. A list is reported as text joined with ";", whatever
        // separator the engine uses for splitting.
        aProperty.GetText = [aObject, name] {
            const QVariant value = aObject->property(name.constData());
            return value.metaType().id() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(';'))
                                                                   : value.toString();
        };
        aProperty.SetValue = [aObject, name](const QVariant &aValue) {
            return aObject->setProperty(name.constData(), aValue);
        };
        return true;
    }
    return false;
}

bool ResolveProperty(QObject *aObject, const QString &aName, TLanguageProperty &aProperty)
{
    // Resolvers are asked in order of registration, from a copy of the list, so one may register
    // another while it runs. The first to return true hides the later ones and the Qt lookup.
    std::vector<TLanguagePropertyResolver> resolvers;
    {
        QMutexLocker lock(&Resolvers().Lock);
        for (const auto &entry : Resolvers().List)
            resolvers.push_back(entry.second);
    }
    for (const auto &resolver : resolvers)
        if (resolver(aObject, aName, aProperty))
            return true;
    return ResolveQtProperty(aObject, aName, aProperty);
}

// An ini entry takes one line, so a default text is stored with marks in place of its breaks: "a",
// LF, "b" becomes "a#10b". TranslateUserMessage2 turns the marks back.
QString EscapeLineBreaks(QString aText)
{
    aText.replace(QLatin1String("\r\n"), QLatin1String("#13#10"));
    aText.replace(QLatin1Char('\r'), QLatin1String("#13"));
    aText.replace(QLatin1Char('\n'), QLatin1String("#10"));
    return aText;
}

std::unique_ptr<TLanguage> &GlobalInstance()
{
    static std::unique_ptr<TLanguage> instance;
    return instance;
}

QMutex &GlobalLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

TLanguage::TLanguage(QObject *AOwner) : QObject(AOwner) {}

TLanguage::~TLanguage() = default;

QString TLanguage::LanguageFile() const
{
    QMutexLocker lock(&FLock);
    return FIniFile;
}

void TLanguage::SetLanguageFile(const QString &aFileName)
{
    QMutexLocker lock(&FLock);
    if (aFileName == FIniFile)
        return;
    FIniFile = aFileName;
    // Dropping the reader makes File() open the new name at the next lookup. Setting the same name
    // again returns earlier and keeps the loaded file.
    FFile.reset();
}

void TLanguage::SetSeparator(const QString &aSeparator)
{
    // The splitting loop in ApplyKey relies on a non-empty separator: an empty one would be found
    // at position 0 each time, consume nothing and never end. Spaces around a visible separator
    // are kept.
    FSeparator = aSeparator.trimmed().isEmpty() ? QStringLiteral(",") : aSeparator;
}

// The caller must hold FLock, as Translate and ReadMessage do, and keep it while using the
// reference, because SetLanguageFile destroys the object.
TIniFile &TLanguage::File() const
{
    if (!FFile) {
        FFile = std::make_unique<TIniFile>(FIniFile);
        FFile->SetStripQuotes(false); // translations keep their quotes
        // Asking the file system at every message costs more than the lookup itself; an edit of
        // the language file by hand shows within a second.
        FFile->SetRecheckInterval(1000);
    }
    return *FFile;
}

bool TLanguage::StringProperty(const QMetaProperty &aProperty)
{
    const int id = aProperty.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

bool TLanguage::IntegerProperty(const QMetaProperty &aProperty)
{
    // Enums and flags are refused before the type is looked at, so ResolveQtProperty treats them
    // as taking no text.
    if (aProperty.isEnumType() || aProperty.isFlagType())
        return false;
    switch (aProperty.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

void TLanguage::RegisterPropertyResolver(const QString &aName, TLanguagePropertyResolver aResolver)
{
    QMutexLocker lock(&Resolvers().Lock);
    // A known name has its resolver replaced in place and so keeps its position in the asking
    // order; a new name goes last.
    for (auto &entry : Resolvers().List)
        if (entry.first == aName) {
            entry.second = std::move(aResolver);
            return;
        }
    Resolvers().List.emplace_back(aName, std::move(aResolver));
}

void TLanguage::SetRootsProvider(TLanguageRootsProvider aProvider)
{
    QMutexLocker lock(&Resolvers().Lock);
    Resolvers().Roots = std::move(aProvider);
}

void TLanguage::Translate(QObject *aTransOwner, const QString &aSection)
{
    if (FOnBeforeTranslation)
        FOnBeforeTranslation(this);
    // The file is read once for the whole pass; the objects are set outside the lock, since a
    // property setter may well ask for a message.
    std::vector<std::pair<QString, QString>> entries;
    {
        QMutexLocker lock(&FLock);
        QHash<QString, QString> values; // folded key -> value; the first of duplicates wins
        QStringList keys;
        for (const QString &line : File().ReadSectionValues(TranslationsSection)) {
            // The split is at the first "=", so a value may contain more of them:
            // "Form1.Label1.Caption=a=b" gives the value "a=b".
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString key = line.left(eq);
            const QString folded = key.toCaseFolded();
            if (!key.isEmpty() && !values.contains(folded)) {
                values.insert(folded, line.mid(eq + 1));
                keys.append(key);
            }
        }
        // With UseProperties the caller's list stays and selects the entries. A listed key that
        // the file lacks gets an empty value, which reaches the manual handler but is ignored by
        // ApplyKey.
        if (!FUseProperties)
            FProperties = keys;
        for (const QString &key : std::as_const(FProperties))
            if (!key.trimmed().isEmpty())
                entries.emplace_back(key, values.value(key.trimmed().toCaseFolded()));
    }
    // A section counts only together with an owner. An owner with an empty section takes every key
    // as relative to itself.
    const bool bySection = aTransOwner && !aSection.isEmpty();
    const QString prefix = aSection + QLatin1Char('.');
    for (auto &[fullKey, fileValue] : entries) {
        try {
            QString value = fileValue;
            value.replace(QLatin1String("#13"), QLatin1String("\r"));
            QString key = fullKey;
            if (bySection) {
                // The section must be followed by its dot: "frmXY.…" is not a key of "frmX".
                if (!key.startsWith(prefix))
                    continue;
                // With section "frmX" the key "frmX.Button1.Caption" goes on as "Button1.Caption".
                key = key.mid(prefix.size());
            }
            bool handled = false;
            if (fOnManualTranslate)
                fOnManualTranslate(this, key, value, handled);
            if (!handled)
                ApplyKey(aTransOwner, key, value);
        } catch (...) {
            // One bad entry must not stop the others.
        }
    }
    if (FOnAfterTranslation)
        FOnAfterTranslation(this);
}

// Each part before a dot names an object and the last part names the property. Without an owner,
// "Form1.Button1.Caption" takes Form1 from Roots(), searches Button1 below it and sets its
// "Caption". A name that is not found ends the walk with nothing changed.
void TLanguage::ApplyKey(QObject *aTransOwner, const QString &aKey, const QString &aValue)
{
    QString key = aKey.trimmed();
    QObject *current = aTransOwner;
    bool atApplication = !aTransOwner;
    qsizetype dot;
    while ((dot = key.indexOf(QLatin1Char('.'))) >= 0) {
        const QString name = key.left(dot).trimmed();
        key = key.mid(dot + 1).trimmed();
        QObject *next = nullptr;
        if (atApplication) {
            for (QObject *root : Roots())
                if (SameName(root->objectName(), name)) {
                    next = root;
                    break;
                }
        } else {
            next = FindComponent(current, name);
        }
        if (!next)
            return;
        current = next;
        atApplication = false;
    }
    // A key without a dot and without an owner addresses the application object itself.
    if (atApplication)
        current = QCoreApplication::instance();
    // An empty value keeps the present text, so an entry not yet translated does not blank a
    // control.
    if (!current || aValue.isEmpty())
        return;
    TLanguageProperty property;
    if (!ResolveProperty(current, key, property))
        return; // the object has no such property
    QString value = aValue;
    // The handler runs after the check for an empty value, so it can still clear a string property
    // by emptying the value.
    if (FOnTranslate) {
        const QString old = property.GetText ? property.GetText() : QString();
        FOnTranslate(this, current, key, old, value);
    }
    switch (property.Kind) {
    case TLanguageProperty::pkString: {
        // A carriage return is the line break of the language files; Qt breaks lines at "\n".
        QString text = value;
        // The pair is replaced first; handling its "\r" alone would leave two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        property.SetValue(text);
        break;
    }
    case TLanguageProperty::pkInteger: {
        int number = 0;
        if (IniTextToInt(value, number))
            property.SetValue(number);
        break;
    }
    case TLanguageProperty::pkList: {
        QStringList items;
        QString rest = value;
        qsizetype at;
        // With ";" the value "One; Two;Three" gives three trimmed items. An empty item in the
        // middle is kept, while a trailing separator adds none.
        while ((at = rest.indexOf(FSeparator)) >= 0) {
            items.append(rest.left(at).trimmed());
            rest = rest.mid(at + FSeparator.size());
        }
        if (!rest.trimmed().isEmpty())
            items.append(rest.trimmed());
        // A value that yields fewer than two items leaves the list as it was.
        if (items.size() >= 2)
            property.SetValue(items);
        break;
    }
    }
}

QString TLanguage::ReadMessage(const QString &aSection, const QString &aKey, const QString &aNewValue)
{
    QString result;
    QMutexLocker lock(&FLock);
    TIniFile &file = File();
    // Only a key reported missing is written; one that is present but empty stays untouched. The
    // check that the file exists keeps a mere lookup from creating a language file.
    if (!file.TryReadString(aSection, aKey, result) && FCreateEmptyMessagesKeys && QFileInfo::exists(FIniFile)) {
        try {
            file.WriteString(aSection, aKey, aNewValue);
        } catch (...) {
            // A read-only language file still translates.
        }
    }
    return result;
}

QString TLanguage::TranslateUserMessage(const QString &sMessage)
{
    // The message text serves as its own key, and a key added here gets an empty value. Line break
    // marks in the stored text are returned as they stand, unlike in TranslateUserMessage2.
    const QString result = ReadMessage(MessagesSection, sMessage, QString());
    return result.isEmpty() ? sMessage : result;
}

QString TLanguage::TranslateUserMessage2(const QString &sMessageKey, const QString &sDefaultMessage,
                                         const QString &aSourceSection)
{
    const QString section = aSourceSection.isEmpty() ? MessagesSection : aSourceSection;
    QString result = ReadMessage(section, sMessageKey, EscapeLineBreaks(sDefaultMessage));
    if (result.isEmpty())
        result = sDefaultMessage;
    // The pair must go first: replacing "#13" before it would turn "#13#10" into CR LF LF. A
    // default text passes through the same replacements.
    result.replace(QLatin1String("#13#10"), QLatin1String("\r\n"));
    result.replace(QLatin1String("#13"), QLatin1String("\r\n"));
    result.replace(QLatin1String("#10"), QLatin1String("\n"));
    return result;
}

// The lock makes concurrent first calls share one engine. The pointer stays owned here and is
// valid until DoneGlobalLanguage; a call after that builds a new engine with no language file set.
TLanguage *GlobalLanguage()
{
    QMutexLocker lock(&GlobalLock());
    auto &instance = GlobalInstance();
    if (!instance) {
        instance = std::make_unique<TLanguage>();
        instance->SetUseProperties(false);
        instance->SetCreateEmptyMessagesKeys(false);
        instance->SetSeparator(QStringLiteral(";"));
    }
    return instance.get();
}

void DoneGlobalLanguage()
{
    QMutexLocker lock(&GlobalLock());
    GlobalInstance().reset();
}

QString TranslateUserMsg(const QString &Key, const QString &DefaultText, const QString &Section)
{
    const QString text = GlobalLanguage()->TranslateUserMessage2(Key, DefaultText, Section);
    if (!text.isEmpty())
        return text;
    // Reached when both the stored text and the default are empty: "msgSaved" then shows as
    // "Saved". The prefix test is case-sensitive.
    return Key.startsWith(QLatin1String("msg")) ? Key.mid(3) : Key;
}
