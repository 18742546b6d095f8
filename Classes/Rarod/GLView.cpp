/*
 * Keeps a tree of views linked both ways by raw pointers that own nothing, and mirrors a GL view's
 * size and scale into its layer. Adding and removing change both ends of a link together, and a
 * dying view unhooks itself from its parent and its children, so neither side keeps a stale
 * pointer.
 */
#include "Classes/Rarod/GLView.h"

#include <algorithm>

ShellView::ShellView(const ShellRect& frame_) : frame(frame_) {}

ShellView::~ShellView()
{
    RemoveFromSuperview();
    for (ShellView* child : m_Subviews)
        child->m_Superview = nullptr;
}

void ShellView::SetBounds(float width, float height)
{
    frame.width = width;
    frame.height = height;
}

void ShellView::AddSubview(ShellView* view)
{
    if (!view || view->m_Superview == this)
        return;
    // Leaving the old parent first keeps a view from standing in two lists.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void ShellView::RemoveFromSuperview()
{
    if (!m_Superview)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

GLView::GLView(const ShellRect& frame_) : ShellView(frame_)
{
    m_Layer.boundsWidth = frame_.width;
    m_Layer.boundsHeight = frame_.height;
}

void GLView::SetBounds(float width, float height)
{
    ShellView::SetBounds(width, height);
    m_Layer.boundsWidth = width;
    m_Layer.boundsHeight = height;
}

void GLView::SetContentScaleFactor(float scale)
{
    ShellView::SetContentScaleFactor(scale);
    m_Layer.contentsScale = scale;
}

ShellWindow::~ShellWindow() {}

void ShellWindow::AddSubview(ShellView* view)
{
    // Unlike a view's AddSubview, this sets no superview.
    if (std::find(m_Subviews.begin(), m_Subviews.end(), view) == m_Subviews.end())
        m_Subviews.push_back(view);
}

void ShellWindow::RemoveSubview(ShellView* view)
{
    m_Subviews.erase(std::remove(m_Subviews.begin(), m_Subviews.end(), view), m_Subviews.end());
}
