/*
 * Lists picture files as items whose pictures are decoded on worker threads, each started the
 * first time its item is painted inside the viewport. Each item shares a TwzImageLoadTarget with
 * its load. When the picture object is freed or replaced, or the item is destroyed, the item
 * clears the target's image and marks it abandoned. The item's Tag records whether its load was
 * requested, and its TagString holds the full file name. The horizontal and HUD forms differ only
 * in list style, item size and the style resource they name.
 */
#include "controls/TwzImageListBox.h"

#include "controls/TwzImageControl.h"
#include "graphics/Geometry.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Text.h"
#include "ui2d/IwzScene.h"
#include "ui2d/TwzImage.h"
#include "ui2d/TwzText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Item Tag values: StartLoad acts only on kTagNotRequested and sets kTagRequested, so each item
// starts at most one load.
constexpr int64_t kTagNotRequested = 1;
constexpr int64_t kTagRequested = 0;

constexpr rtl::TPropInfo kImageListBoxProps[] = {
    RTL_PROP(TwzImageListBox, ShowFileName, Boolean, false),
    RTL_PROP(TwzImageListBox, ItemHeight, Float, rtl::kNoDefault),
    RTL_PROP(TwzImageListBox, UseThumbnails, Boolean, true),
};

constexpr rtl::TPropInfo kHorzImageListBoxProps[] = {
    RTL_PROP(TwzListBox, ListStyle, Enum, wzListHorizontal),
};

/// The file name after its last folder separator.
std::string WithoutFolder(const std::string& fileName)
{
    // Only '/' separates folders: "pics/a.png" gives "a.png", and a name without one is kept
    // whole.
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzImageListBoxItem)
RTL_IMPLEMENT_CLASS(TwzImageListBox, .props = kImageListBoxProps)
RTL_IMPLEMENT_CLASS(TwzHorzImageListBox, .props = kHorzImageListBoxProps)
RTL_IMPLEMENT_CLASS(TwzHudImageListBox)
RTL_IMPLEMENT_CLASS(TwzHudHorzImageListBox)

// ---- TwzImageListBoxItem -------------------------------------------------------------------

TwzImageListBoxItem::TwzImageListBoxItem(rtl::TComponent* owner)
    : TwzListBoxItem(owner)
{ }

TwzImage* TwzImageListBoxItem::GetImage() const
{
    return m_target->image;
}

void TwzImageListBoxItem::SetPicture(TwzImage* image, const std::string& fileName)
{
    ForgetImage();
    // A new target: loads started for the previous picture stay abandoned.
    m_target = std::make_shared<TwzImageLoadTarget>();
    m_target->image = image;
    SetTagObject(image);
    SetTagString(fileName);
    // Notification then tells the item when the picture object is freed.
    if (image)
        image->FreeNotification(this);
}

void TwzImageListBoxItem::ForgetImage()
{
    if (TwzImage* image = m_target->image)
        image->RemoveFreeNotification(this);
    // A load still running finds no image to deliver to; one still waiting does not decode.
    m_target->image = nullptr;
    m_target->abandoned = true;
    SetTagObject(nullptr);
}

void TwzImageListBoxItem::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // The picture object was freed elsewhere: the target and TagObject lose their link, as in
    // ForgetImage, but no notification is removed from an object that is already going.
    if (operation == rtl::opRemove && component && component == m_target->image) {
        m_target->image = nullptr;
        m_target->abandoned = true;
        SetTagObject(nullptr);
    }
}

void TwzImageListBoxItem::BeforeDestruction()
{
    // The free notification is removed before the inherited destruction starts.
    ForgetImage();
    Inherited::BeforeDestruction();
}

void TwzImageListBoxItem::ApplyStyle()
{
    Inherited::ApplyStyle();
    auto* box = dynamic_cast<TwzImageListBox*>(ListBox());
    if (!box)
        return;
    TwzObject* found = FindResource("textborder");
    // The border shows only with ShowFileName, which is read from the box at each style
    // application.
    if (TwzVisualObject* border = found ? found->AsVisual() : nullptr)
        border->SetVisible(box->GetShowFileName());
    if (auto* text = dynamic_cast<TwzText*>(FindResource("text")))
        text->SetText(rtl::Utf8ToUtf16(WithoutFolder(GetFileName())));
}

// ---- TwzImageListBox -----------------------------------------------------------------------

TwzImageListBox::TwzImageListBox(rtl::TComponent* owner)
    : TwzListBox(owner)
{
    // Items default to the box's width truncated to whole pixels, so they are square in a vertical
    // list.
    m_itemHeight = std::trunc(GetWidth());
    // The HUD forms name their own style in their constructors.
    StoreResource("listboxstyle");
}

void TwzImageListBox::SetItemHeight(float value)
{
    if (value == m_itemHeight)
        return;
    m_itemHeight = value;
    // Realignment is held while each item resizes, then done once for all of them.
    DisableRealign();
    if (TwzScrollContent* content = GetContent()) {
        for (TwzObject* child : content->Children()) {
            if (auto* item = dynamic_cast<TwzImageListBoxItem*>(child))
                item->SetHeight(value);
        }
    }
    EnableRealign();
    RealignChildren();
}

void TwzImageListBox::AddFile(const std::string& fileName)
{
    // Judged by extension only; the file is not opened here.
    if (!controls::IsPictureFileName(fileName))
        return;
    auto* item = new TwzImageListBoxItem(this);
    item->SetHeight(m_itemHeight);
    item->SetStored(false);
    auto* image = new TwzImage(item);
    image->GetPadding()->SetRect(m_showFileName ? TwzRect { 4, 4, 4, 20 } : TwzRect { 4, 4, 4, 4 });
    image->SetAlign(vaClient);
    image->SetStored(false);
    image->SetLocked(true);
    // Not hit-tested, so the pointer's events go to the item beneath.
    image->SetHitTest(false);
    item->SetPicture(image, fileName);
    image->SetParent(item);
    // Loading waits for the item's first paint, which reaches StartLoad through OnPaint.
    item->SetTag(kTagNotRequested);
    item->OnPaint.Bind<&TwzImageListBox::StartLoad>(this);
    AddObject(item);
    RealignChildren();
    // The first item added to an empty box becomes current.
    if (Count() == 1)
        SetItemIndex(0);
}

void TwzImageListBox::AddFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::string path = folder;
    // The separator is appended so names join onto the folder; an empty folder lists the current
    // one and yields bare names.
    if (!path.empty() && path.back() != '/')
        path += '/';
    // The folder's names, sorted without regard to case so the strip does not depend on the
    // order the file system happens to keep.
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(fs::path(path.empty() ? "." : path), error);
    // An iteration error stops the listing and keeps what was read. At most kMaxFolderFiles
    // regular files are collected, pictures or not, before AddFile drops the others.
    for (; !error && it != fs::directory_iterator() && names.size() < kMaxFolderFiles; it.increment(error)) {
        // A folder, a named pipe or a device named like a picture is no picture: reading a
        // pipe would never end.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = rtl::AsciiLowerCase(a);
        const std::string lb = rtl::AsciiLowerCase(b);
        // Names that are equal when case-folded fall back to exact comparison, so "A.png" always
        // sorts before "a.png".
        return la != lb ? la < lb : a < b;
    });

    IwzScene* scene = GetScene();
    // Scene and box updates are batched, so the items are laid out once.
    if (scene)
        scene->BeginUpdate();
    BeginUpdate();
    for (const std::string& name : names) {
        AddFile(path + name);
        // A box a handler freed loads no more.
    }
    EndUpdate();
    if (IwzScene* now = GetScene(); now && now == scene)
        now->EndUpdateNoRepaint();
    RealignChildren();
    if (Count() > 0)
        SetItemIndex(0);
}

void TwzImageListBox::StartLoad(rtl::TObject* sender, TwzCanvas*, const TwzRect&)
{
    auto* item = dynamic_cast<TwzImageListBoxItem*>(sender);
    // Each paint calls this; an item already requested, or one with no file name, starts nothing.
    if (!item || item->GetTag() != kTagNotRequested || item->GetFileName().empty())
        return;
    // Painting may reach items the viewport clips away; they wait until they come into view.
    if (TwzVisualObject* viewport = GetContentPart();
        viewport && !RectsIntersect(item->GetAbsoluteRect(), viewport->GetAbsoluteRect()))
        return;
    // Marked so that later paints start no second load; the start's result is not used.
    item->SetTag(kTagRequested);
    (void)TwzImageThread::Start(item->LoadTarget(), item->GetFileName(), m_useThumbnails);
}

void TwzImageListBox::Clear()
{
    if (TwzScrollContent* content = GetContent()) {
        for (TwzObject* child : content->Children()) {
            // Marking every item as requested keeps paints during removal from starting loads.
            if (auto* item = dynamic_cast<TwzImageListBoxItem*>(child))
                item->SetTag(kTagRequested);
        }
    }
    Inherited::Clear();
}

void TwzImageListBox::BeginAutoDrag()
{
    auto* item = dynamic_cast<TwzImageListBoxItem*>(Selected());
    TwzImage* image = item ? item->GetImage() : nullptr;
    if (!image)
        return;
    if (IwzScene* scene = GetScene())
        scene->BeginDrag(image);
}

// ---- horizontal and HUD forms --------------------------------------------------------------

TwzHorzImageListBox::TwzHorzImageListBox(rtl::TComponent* owner)
    : TwzImageListBox(owner)
{
    // Items get no height of their own here; their width is the box's height plus 10, truncated.
    SetItemHeight(0);
    TwzListBox::SetItemWidth(std::trunc(10 + GetHeight()));
    SetListStyle(wzListHorizontal);
    StoreResource("ListBoxStyle");
}

TwzHudImageListBox::TwzHudImageListBox(rtl::TComponent* owner)
    : TwzImageListBox(owner)
{
    StoreResource("HudListBoxStyle");
}

TwzHudHorzImageListBox::TwzHudHorzImageListBox(rtl::TComponent* owner)
    : TwzHorzImageListBox(owner)
{
    StoreResource("HudListBoxStyle");
}
