// The style sheet component and the built-in style: reading object text and binary component
// streams into style trees, and keeping the previous tree whenever a new one cannot be read.

#include "ui2d/TwzResources.h"

#include "graphics/ObjectText.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr rtl::TPropInfo kResourcesProps[] = {
    RTL_PROP(TwzResources, Resource, Class, rtl::kNoDefault, false),
};

/// A copy of `text` short enough for a message, on one line.
std::string Excerpt(std::string_view text)
{
    // At most 60 bytes are kept; the cut can split a multi-byte character, hence the UTF-8 repair
    // after replacing line breaks and tabs.
    constexpr size_t kMax = 60;
    std::string out;
    for (char c : text.substr(0, kMax))
        out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    return rtl::ToValidUtf8(out);
}

/// Reads the object whose binary stream `stream` holds. Strict reading turns every error the
/// reader could step over into a ReadError; lenient reading skips them.
TwzObject* ReadTree(rtl::TStream& stream, bool strict)
{
    // The stream is read twice: once for the root header only, to learn the class, then again from
    // the same start to fill the created object. The first reader lives only in its block.
    const int64_t start = stream.GetPosition();
    std::string className;
    {
        rtl::TReader reader(stream);
        className = reader.ReadRootHeader().className;
    }
    const rtl::TClassInfo* info = rtl::FindClass(className);
    // An unregistered class and one without a create function (abstract) each give their own
    // message.
    if (!info || !info->create)
        throw rtl::ReadError("Class " + rtl::ToValidUtf8(className) + (info ? " is abstract" : " not found"));
    rtl::TComponent* created = info->create(nullptr);
    auto* object = dynamic_cast<TwzObject*>(created);
    if (!object) {
        // A created component of another class is freed before the error, so it is not left
        // behind.
        created->Free();
        throw rtl::ReadError("Class " + rtl::ToValidUtf8(className) + " is not a 2D object");
    }
    // TOwned frees the partial tree if ReadRootComponent throws; release hands it to the caller.
    rtl::TOwned<TwzObject> tree(object);
    stream.SetPosition(start);
    rtl::TReader reader(stream);
    // Every name read is cleared, so the objects of the tree carry no component names.
    reader.OnSetName = [](rtl::TReader&, rtl::TComponent*, std::string& name) { name.clear(); };
    // In strict reading handled stays false, so the reader raises the error instead of stepping
    // over it.
    reader.OnError = [strict](rtl::TReader&, const std::string&, bool& handled) { handled = !strict; };
    reader.ReadRootComponent(tree.get());
    return tree.release();
}

/// The object text of one style object read from `text` at `offset`, as a binary stream;
/// `offset` moves past it.
void ParseOneObject(std::string_view text, size_t& offset, rtl::TMemoryStream& binary)
{
    // The converter reads one object from offset on; the offset then moves by what it consumed,
    // e.g. offset 100 plus 250 bytes read gives 350. The binary stream is rewound for ReadTree.
    rtl::TConstMemoryStream input(text.data() + offset, text.size() - offset);
    ObjectTextToStream(input, binary);
    offset += static_cast<size_t>(input.GetPosition());
    binary.SetPosition(0);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int LineAt(std::string_view text, size_t offset)
{
    return 1
        + static_cast<int>(
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

/// How a style object is named in messages: its resource name when the text shows one
/// before its first child, else its header line.
std::string NameInText(std::string_view text, size_t offset)
{
    std::string_view rest = text.substr(offset);
    const size_t lineEnd = rest.find('\n');
    const std::string header = Excerpt(rest.substr(0, lineEnd));
    const size_t body = lineEnd == std::string_view::npos ? rest.size() : lineEnd;
    // Both searches start after the header line, and the key counts only before the next "object
    // ", so a child's resource name is never taken for its parent's.
    const size_t nextObject = rest.find("object ", body);
    const size_t key = rest.find("ResourceName = '", body);
    if (key != std::string_view::npos && (nextObject == std::string_view::npos || key < nextObject)) {
        // 16 is the length of "ResourceName = '"; a name longer than 64 bytes or without a closing
        // quote falls back to the header.
        const size_t begin = key + 16;
        const size_t end = rest.find('\'', begin);
        if (end != std::string_view::npos && end - begin <= 64)
            return "'" + rtl::ToValidUtf8(std::string(rest.substr(begin, end - begin))) + "'";
    }
    return "\"" + header + "\"";
}

/// The built-in style's objects in their order, whichever file holds each. A name listed
/// twice takes the copies in the order of the files.
constexpr std::string_view kBuiltInStyleOrder[] = { "thumbbarstyle", "scrollbarvtrackstyle",
    "scrollbarhtrackstyle", "scrollbarleftbutton", "scrollbarrightbutton", "scrollbartopbutton",
    "scrollbarbottombutton", "hthumbstyle", "vthumbstyle", "trackstyle", "trackbarstyle", "scrollbarstyle",
    "smallscrollbarhtrackstyle", "smallscrollbarvtrackstyle", "smallscrollbarstyle", "scrollboxstyle",
    "framedscrollboxstyle", "messagepopupstyle", "toolbuttonstyle", "toolpathbuttonstyle", "backgroundstyle",
    "panelstyle", "statusbarstyle", "toolbarstyle", "expandercheckboxstyle", "expanderstyle", "groupboxstyle",
    "imagecontrolstyle", "buttonstyle", "popupbuttonstyle", "roundbuttonstyle", "circlebuttonstyle",
    "colorbuttonstyle", "cornerbuttonstyle", "bitmapbuttonstyle", "pathbuttonstyle", "speedbuttonstyle",
    "anglebuttonstyle", "splitterstyle", "textboxstyle", "roundtextboxstyle", "spinboxstyle", "popupboxstyle",
    "memostyle", "numberboxstyle", "labelstyle", "valuelabelstyle", "listboxstyle", "listboxitemstyle",
    "imagelistboxitemstyle", "tabitemstyle", "checkboxstyle", "pathcheckboxstyle", "radiobuttonstyle",
    "progressbarstyle", "sizegripstyle", "combolistboxstyle", "comboboxstyle", "CloseButtonStyle",
    "expanderbuttonstyle", "treeviewstyle", "treeviewitemstyle", "treeviewexpanderbuttonstyle", "gridstyle",
    "tabcontrolstyle", "droptargetstyle", "hudtrackbarstyle", "hudnumberboxstyle", "hudtextboxstyle",
    "hudroundtextboxstyle", "hudspinboxstyle", "hudmemostyle", "hudscrollbarstyle", "hudwindowstyle",
    "hudSizeGripStyle", "hudCloseButtonStyle", "hudlabelstyle", "hudbuttonstyle", "hudroundbuttonstyle",
    "hudcirclebuttonstyle", "hudcornerbuttonstyle", "hudcheckboxstyle", "hudradiobuttonstyle",
    "hudgroupboxstyle", "hudpopupboxstyle", "hudanglebuttonstyle", "hudthumbbarstyle",
    "hudscrollbarvtrackstyle", "hudscrollbarhtrackstyle", "hudscrollbarleftbutton", "hudscrollbarrightbutton",
    "hudscrollbartopbutton", "hudscrollbarbottombutton", "grad", "hudhthumbstyle", "hudvthumbstyle",
    "hudcomboboxstyle", "hudcombolistboxstyle", "hudtrackstyle", "hudtabcontrolstyle", "hudtabitemstyle",
    "hudstatusbarstyle", "hudpanelstyle", "hudlistboxstyle", "hudlistboxitemstyle", "droptargetstyle",
    "iconconfirmation", "iconinformation", "iconwarning", "iconerror" };

/// Puts the root's children in the built-in style's order; objects it does not name follow
/// in the order they came.
void PutInBuiltInOrder(TwzObject& root)
{
    std::vector<TwzObject*> rest(root.Children().begin(), root.Children().end());
    std::vector<TwzObject*> ordered;
    ordered.reserve(rest.size());
    // Each listed name takes the first remaining child whose resource name matches without regard
    // to case and removes it, so a name listed twice, such as droptargetstyle, takes the second
    // copy on its second listing.
    for (const std::string_view name : kBuiltInStyleOrder) {
        const auto it = std::find_if(rest.begin(), rest.end(),
            [&](TwzObject* object) { return rtl::SameText(object->GetResourceName(), name); });
        if (it == rest.end())
            continue;
        ordered.push_back(*it);
        rest.erase(it);
    }
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    // Bringing each object to the front in turn leaves the children in the order of ordered.
    for (TwzObject* object : ordered)
        object->BringToFront();
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzResources, .props = kResourcesProps)

TwzResources::TwzResources(rtl::TComponent* owner)
    : rtl::TComponent(owner)
    , m_resource(std::make_unique<TwzWideStringList>())
{
    // Every change to the resource text reparses it through ResourceChanged.
    m_resource->OnChange.Bind<&TwzResources::ResourceChanged>(this);
    // Scene controls join and leave sheets through these hooks.
    ui2d::StyleSheetUsers.addUser = [](TwzResources* sheet, IwzScene* host) { sheet->AddScene(host); };
    ui2d::StyleSheetUsers.removeUser = [](TwzResources* sheet, IwzScene* host) { sheet->RemoveScene(host); };
}

TwzResources::~TwzResources() = default;

void TwzResources::BeforeDestruction()
{
    // The tree goes first; then hosts are released from the back, each one's free notification
    // dropped so it no longer calls this sheet.
    if (TwzObject* root = std::exchange(m_root, nullptr))
        root->Free();
    // Each host still using the sheet lets it go (and restyles) while the sheet exists.
    while (!m_users.empty()) {
        // The entry is copied before pop_back, which would end a reference to it.
        const User user = m_users.back();
        m_users.pop_back();
        if (user.component)
            user.component->RemoveFreeNotification(this);
        // Only a host whose style is still this sheet is set to no style.
        if (user.scene->GetStyle() == this)
            user.scene->SetStyle(nullptr);
    }
    // Clearing the handler keeps a change to the list during destruction from reparsing.
    m_resource->OnChange.Clear();
    Inherited::BeforeDestruction();
}

void TwzResources::SetResource(const TwzWideStrings* value)
{
    if (value)
        m_resource->Assign(*value);
}

std::string TwzResources::Describe() const
{
    return "Style sheet " + (GetName().empty() ? std::string("(unnamed)") : "'" + GetName() + "'");
}

void TwzResources::ResourceChanged(rtl::TObject*)
{
    const std::string text = rtl::Utf16ToUtf8(m_resource->GetTextStr());
    // Text made only of blanks clears the tree rather than being parsed.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        SetRootTree(nullptr);
        return;
    }
    TwzObject* tree = nullptr;
    // Any failure of conversion or reading is raised as a StyleError naming the sheet; SetRootTree
    // is reached only on success, so the previous tree stays when the text cannot be read.
    try {
        rtl::TConstMemoryStream input(text.data(), text.size());
        rtl::TMemoryStream binary;
        ObjectTextToStream(input, binary);
        binary.SetPosition(0);
        tree = ReadTree(binary, false);
    } catch (const std::exception& e) {
        throw ui2d::StyleError(Describe() + ": " + e.what());
    }
    SetRootTree(tree);
}

// The binary form stored under ResourcesBin comes in here, read leniently like the text form, with
// the same keep-the-old-tree rule on failure.
void TwzResources::LoadRootFromStream(rtl::TStream& stream)
{
    TwzObject* tree = nullptr;
    try {
        tree = ReadTree(stream, false);
    } catch (const std::exception& e) {
        throw ui2d::StyleError(Describe() + ": " + e.what());
    }
    SetRootTree(tree);
}

void TwzResources::SetRootTree(TwzObject* tree)
{
    // The old tree is freed before the new one is installed, so m_root never points to freed
    // memory.
    if (TwzObject* old = std::exchange(m_root, nullptr))
        old->Free();
    m_root = tree;
    // Style objects are hidden while a designer shows the sheet, never when they are used.
    if (m_root)
        if (TwzVisualObject* visual = m_root->AsVisual())
            visual->SetDesignHideRecursive(false);
    // A restyle runs code of every control; a handler may free the sheet or change the list.
    const std::vector<User> users = m_users;
    // A host is checked by scene pointer only, against the live list, just before it is restyled.
    for (const User& user : users) {
        const bool stillListed = std::any_of(
            m_users.begin(), m_users.end(), [&](const User& u) { return u.scene == user.scene; });
        if (stillListed)
            user.scene->UpdateStyle();
    }
}

void TwzResources::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    // The binary property is written only while a tree exists (the last argument); writing saves
    // the whole root object.
    filer.DefineBinaryProperty(
        "ResourcesBin", [this](rtl::TStream& stream) { LoadRootFromStream(stream); },
        [this](rtl::TStream& stream) {
            if (m_root)
                m_root->SaveObjectToStream(stream);
        },
        m_root != nullptr);
}

// Null and already listed scenes are ignored, so each scene appears at most once. The free
// notification lets Notification drop the entry when the component is freed.
void TwzResources::AddScene(IwzScene* scene)
{
    if (!scene)
        return;
    if (std::any_of(m_users.begin(), m_users.end(), [&](const User& u) { return u.scene == scene; }))
        return;
    rtl::TComponent* component = scene->GetComponent();
    m_users.push_back({ scene, component });
    if (component)
        component->FreeNotification(this);
}

// A scene that is not listed is ignored; a found one also drops its free notification.
void TwzResources::RemoveScene(IwzScene* scene)
{
    const auto it
        = std::find_if(m_users.begin(), m_users.end(), [&](const User& u) { return u.scene == scene; });
    if (it == m_users.end())
        return;
    rtl::TComponent* component = it->component;
    m_users.erase(it);
    if (component)
        component->RemoveFreeNotification(this);
}

// A copy of the scene pointers, in the order they joined.
std::vector<IwzScene*> TwzResources::Scenes() const
{
    std::vector<IwzScene*> list;
    for (const User& user : m_users)
        list.push_back(user.scene);
    return list;
}

void TwzResources::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // Every entry whose component is being removed is dropped, without calling the scene.
    if (operation == rtl::opRemove)
        std::erase_if(m_users, [&](const User& u) { return u.component == component; });
}

// ---- the built-in style ------------------------------------------------------------------

namespace ui2d {

// Lenient reading: errors the reader can step over are skipped.
TwzObject* ReadObjectTree(rtl::TStream& stream)
{
    return ReadTree(stream, false);
}

// The first file must hold exactly one object, the root; each object in later files becomes a
// child of it. Objects are separated by blank characters and read strictly, and the first failure
// names the file, the object and its line. The root's children are then put in the built-in order,
// and the caller owns the result.
TwzObject* BuildStyleTree(std::span<const StyleFile> files)
{
    if (files.empty())
        throw StyleError("Built-in style: no style files");
    rtl::TOwned<TwzObject> root;
    for (size_t f = 0; f < files.size(); ++f) {
        const StyleFile& file = files[f];
        const std::string_view text = file.text;
        size_t offset = 0;
        int objects = 0;
        for (;;) {
            while (offset < text.size() && IsBlank(text[offset]))
                ++offset;
            if (offset >= text.size())
                break;
            const size_t start = offset;
            try {
                rtl::TMemoryStream binary;
                ParseOneObject(text, offset, binary);
                rtl::TOwned<TwzObject> object(ReadTree(binary, true));
                if (f == 0) {
                    if (root)
                        throw rtl::ReadError("the root file holds more than one object");
                    root = std::move(object);
                } else {
                    // root exists here, since a first file without an object has already thrown
                    // below.
                    root->AddObject(object.release());
                }
            } catch (const std::exception& e) {
                // Raising from here frees the partial root through its TOwned.
                throw StyleError("Built-in style, " + std::string(file.name) + ", style object "
                    + NameInText(text, start) + " at line " + std::to_string(LineAt(text, start)) + ": "
                    + e.what());
            }
            ++objects;
        }
        if (f == 0 && objects == 0)
            throw StyleError("Built-in style, " + std::string(file.name) + ": no root object");
    }
    PutInBuiltInOrder(*root);
    return root.release();
}

namespace {

std::vector<std::span<const StyleFile>>& AddedStyleFiles()
{
    // A function-local static list of the added sets, made on first use.
    static std::vector<std::span<const StyleFile>> sets;
    return sets;
}

} // namespace

void AddBuiltInStyleFiles(std::span<const StyleFile> files)
{
    auto& sets = AddedStyleFiles();
    // A set is a duplicate only with the same data pointer and size. Only the span is kept, so the
    // files must outlive it.
    for (const auto& set : sets)
        if (set.data() == files.data() && set.size() == files.size())
            return;
    sets.push_back(files);
    // Dropping the cached default makes the next LoadDefaultStyle rebuild it with the new set.
    if (TwzObject* old = DefaultStyle.Get()) {
        DefaultStyle = nullptr;
        old->Free();
    }
}

std::vector<StyleFile> AllBuiltInStyleFiles()
{
    // The library's own files come first, so the first of them gives the root; added sets follow
    // in the order they were added.
    const auto own = BuiltInStyleFiles();
    std::vector<StyleFile> files(own.begin(), own.end());
    for (const auto& set : AddedStyleFiles())
        files.insert(files.end(), set.begin(), set.end());
    return files;
}

TwzObject* LoadDefaultStyle()
{
    // Built once and cached; later calls return the same tree until it is dropped or reloaded.
    if (TwzObject* style = DefaultStyle.Get())
        return style;
    DefaultStyle = BuildStyleTree(AllBuiltInStyleFiles());
    return DefaultStyle.Get();
}

void ReloadDefaultStyle(std::span<const StyleFile> files)
{
    // The new tree is built first, so if building throws, the old default stays in place.
    TwzObject* tree = BuildStyleTree(files);
    if (TwzObject* old = DefaultStyle.Get()) {
        DefaultStyle = nullptr;
        old->Free();
    }
    DefaultStyle = tree;
}

} // namespace ui2d
