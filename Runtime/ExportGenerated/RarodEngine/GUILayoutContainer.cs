using System;
using System.Collections.Generic;
using System.Text;

namespace RarodEngine
{
    // A row or a column of laid-out items. Along the main axis every item
    // first gets the same fraction of the way from its minimum to its maximum
    // size; only when even the maxima leave room is the rest shared out by
    // the stretch weights. Adjacent margins collapse to the larger.
    public partial class GUILayoutContainer : GUILayoutElement
    {
        public List<GUILayoutElement> items = new List<GUILayoutElement>();
        public RectOffset ownMargin = new RectOffset();
        public bool vertical = true;
        public bool originAtZero = false;
        public float gap = 0f;
        public bool heightOptionGiven = false;
        public bool widthOptionGiven = false;
        public int windowId = -1;
        public int cursor = 0;
        public int stretchCountX = 100;
        public int stretchCountY = 100;
        public float itemsMinWidth = 100f;
        public float itemsMaxWidth = 100f;
        public float itemsMinHeight = 100f;
        public float itemsMaxHeight = 100f;

        public GUILayoutContainer() : base(0f, 0f, 0f, 0f, GUIStyle.none) { }

        public override void UseOptions(GUILayoutSizeOption[] options)
        {
            base.UseOptions(options);
            if (options == null)
                return;
            foreach (GUILayoutSizeOption option in options)
            {
                switch (option.kind)
                {
                    case GUILayoutSizeOption.Kind.WidthFixed:
                    case GUILayoutSizeOption.Kind.WidthAtLeast:
                    case GUILayoutSizeOption.Kind.WidthAtMost:
                        widthOptionGiven = true;
                        break;
                    case GUILayoutSizeOption.Kind.HeightFixed:
                    case GUILayoutSizeOption.Kind.HeightAtLeast:
                    case GUILayoutSizeOption.Kind.HeightAtMost:
                        heightOptionGiven = true;
                        break;
                    case GUILayoutSizeOption.Kind.ItemGap:
                        gap = (int)option.value;
                        break;
                }
            }
        }

        public override void UseStyle(GUIStyle style)
        {
            base.UseStyle(style);
            RectOffset margin = style.margin;
            ownMargin.left = margin.left;
            ownMargin.right = margin.right;
            ownMargin.top = margin.top;
            ownMargin.bottom = margin.bottom;
        }

        public override RectOffset OuterMargin() { return ownMargin; }

        public void AddItem(GUILayoutElement element) { items.Add(element); }

        public GUILayoutElement GetNextItem()
        {
            if (cursor < items.Count)
            {
                GUILayoutElement item = items[cursor];
                ++cursor;
                return item;
            }
            throw new ArgumentException("Getting control " + cursor + "'s position in a group with only " +
                                        items.Count + " controls when doing " + CurrentRawEventTypeName() +
                                        "; the controls of a layout pass and of the events after it must match.");
        }

        public Rect GetLastItemRect()
        {
            if (cursor == 0)
            {
                Debug.WriteError("No control has been laid out yet, so there is no last rectangle to give.");
                return placeholderRect;
            }
            if (cursor > items.Count)
            {
                Debug.WriteError("Getting the rectangle of control " + cursor + " in a group with only " + items.Count +
                                 " controls when doing " + CurrentEventTypeName());
                return placeholderRect;
            }
            return items[cursor - 1].placedRect;
        }

        // Sizes along x: the items' sizes plus their collapsed margins and the
        // gaps in a row, the widest item in a column.
        public override void MeasureWidth()
        {
            RectOffset padding = style.padding;
            if (items.Count == 0)
            {
                widthMin = widthMax = padding.left + padding.right;
                return;
            }
            itemsMinWidth = itemsMaxWidth = 0f;
            stretchCountX = 0;
            int leftMargin = 0, rightMargin = 0;
            if (!vertical)
            {
                int lastRight = 0;
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    item.MeasureWidth();
                    RectOffset m = item.OuterMargin();
                    if (item.IsSpace())
                    {
                        itemsMinWidth += item.widthMin;
                        itemsMaxWidth += item.widthMax;
                    }
                    else
                    {
                        int margin = 0;
                        if (first)
                            first = false;
                        else
                            margin = Mathf.LargerInt(m.left, lastRight);
                        itemsMinWidth += item.widthMin + gap + margin;
                        itemsMaxWidth += item.widthMax + gap + margin;
                        lastRight = m.right;
                    }
                    stretchCountX += item.widthStretch;
                }
                itemsMinWidth -= gap;
                itemsMaxWidth -= gap;
                leftMargin = items[0].OuterMargin().left;
                rightMargin = lastRight;
            }
            else
            {
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    item.MeasureWidth();
                    RectOffset m = item.OuterMargin();
                    if (!item.IsSpace())
                    {
                        if (first)
                        {
                            leftMargin = m.left;
                            rightMargin = m.right;
                            first = false;
                        }
                        else
                        {
                            leftMargin = Mathf.SmallerInt(m.left, leftMargin);
                            rightMargin = Mathf.SmallerInt(m.right, rightMargin);
                        }
                        itemsMinWidth = Mathf.LargerFloat(itemsMinWidth, item.widthMin + m.left + m.right);
                        itemsMaxWidth = Mathf.LargerFloat(itemsMaxWidth, item.widthMax + m.left + m.right);
                    }
                    stretchCountX += item.widthStretch;
                }
                itemsMinWidth -= leftMargin + rightMargin;
                itemsMaxWidth -= leftMargin + rightMargin;
            }

            float padLeft, padRight;
            if (style == GUIStyle.none && !heightOptionGiven)
            {
                // The items' outer margins become the container's own.
                ownMargin.left = leftMargin;
                ownMargin.right = rightMargin;
                padLeft = padRight = 0f;
            }
            else
            {
                padLeft = Mathf.LargerInt(padding.left, leftMargin);
                padRight = Mathf.LargerInt(padding.right, rightMargin);
            }

            widthMin = Mathf.LargerFloat(widthMin, itemsMinWidth + padLeft + padRight);
            if (widthMax == 0f)
            {
                widthStretch += stretchCountX + (style.stretchWidth ? 1 : 0);
                widthMax = itemsMaxWidth + padLeft + padRight;
            }
            else
            {
                widthStretch = 0;
            }
            widthMax = Mathf.LargerFloat(widthMax, widthMin);
            if (style.fixedWidth != 0f)
            {
                widthMin = widthMax = style.fixedWidth;
                widthStretch = 0;
            }
        }

        // Sizes along y; on the cross axis (a row) the items' heights count
        // without their margins.
        public override void MeasureHeight()
        {
            RectOffset padding = style.padding;
            if (items.Count == 0)
            {
                heightMin = heightMax = padding.top + padding.bottom;
                return;
            }
            itemsMinHeight = itemsMaxHeight = 0f;
            stretchCountY = 0;
            int topMargin = 0, bottomMargin = 0;
            if (vertical)
            {
                int lastBottom = 0;
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    item.MeasureHeight();
                    RectOffset m = item.OuterMargin();
                    if (item.IsSpace())
                    {
                        itemsMinHeight += item.heightMin;
                        itemsMaxHeight += item.heightMax;
                    }
                    else
                    {
                        int margin = 0;
                        if (first)
                            first = false;
                        else
                            margin = Mathf.LargerInt(m.top, lastBottom);
                        itemsMinHeight += item.heightMin + gap + margin;
                        itemsMaxHeight += item.heightMax + gap + margin;
                        lastBottom = m.bottom;
                    }
                    stretchCountY += item.heightStretch;
                }
                itemsMinHeight -= gap;
                itemsMaxHeight -= gap;
                topMargin = items[0].OuterMargin().top;
                bottomMargin = lastBottom;
            }
            else
            {
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    item.MeasureHeight();
                    RectOffset m = item.OuterMargin();
                    if (!item.IsSpace())
                    {
                        if (first)
                        {
                            topMargin = m.top;
                            bottomMargin = m.bottom;
                            first = false;
                        }
                        else
                        {
                            topMargin = Mathf.SmallerInt(m.top, topMargin);
                            bottomMargin = Mathf.SmallerInt(m.bottom, bottomMargin);
                        }
                        itemsMinHeight = Mathf.LargerFloat(itemsMinHeight, item.heightMin);
                        itemsMaxHeight = Mathf.LargerFloat(itemsMaxHeight, item.heightMax);
                    }
                    stretchCountY += item.heightStretch;
                }
            }

            float padTop, padBottom;
            if (style == GUIStyle.none && !widthOptionGiven)
            {
                ownMargin.top = topMargin;
                ownMargin.bottom = bottomMargin;
                padTop = padBottom = 0f;
            }
            else
            {
                padTop = Mathf.LargerInt(padding.top, topMargin);
                padBottom = Mathf.LargerInt(padding.bottom, bottomMargin);
            }

            heightMin = Mathf.LargerFloat(heightMin, itemsMinHeight + padTop + padBottom);
            if (heightMax == 0f)
            {
                heightStretch += stretchCountY + (style.stretchHeight ? 1 : 0);
                heightMax = itemsMaxHeight + padTop + padBottom;
            }
            else
            {
                heightStretch = 0;
            }
            heightMax = Mathf.LargerFloat(heightMax, heightMin);
            if (style.fixedHeight != 0f)
            {
                heightMin = heightMax = style.fixedHeight;
                heightStretch = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            if (items.Count == 0)
                return;
            if (originAtZero)
                x = 0f;
            RectOffset padding = style.padding;
            if (!vertical)
            {
                if (style != GUIStyle.none)
                {
                    float inLeft = Mathf.LargerInt(padding.left, items[0].OuterMargin().left);
                    float inRight = Mathf.LargerInt(padding.right, items[items.Count - 1].OuterMargin().right);
                    x += inLeft;
                    width -= inLeft + inRight;
                }
                float available = width - gap * (items.Count - 1);
                float t = 0f;
                if (itemsMinWidth != itemsMaxWidth)
                    t = Mathf.ClampFloat((available - itemsMinWidth) / (itemsMaxWidth - itemsMinWidth), 0f, 1f);
                float extra = 0f;
                if (available > itemsMaxWidth && stretchCountX > 0)
                    extra = (available - itemsMaxWidth) / stretchCountX;
                int lastRight = 0;
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    float w = item.widthMin + (item.widthMax - item.widthMin) * t + extra * item.widthStretch;
                    if (!item.IsSpace())
                    {
                        RectOffset m = item.OuterMargin();
                        int left = first ? 0 : m.left;
                        first = false;
                        x += Mathf.LargerInt(left, lastRight);
                        lastRight = m.right;
                    }
                    item.PlaceHorizontally(Mathf.RoundFloat(x), Mathf.RoundFloat(w));
                    x += w + gap;
                }
            }
            else if (style == GUIStyle.none)
            {
                RectOffset own = OuterMargin();
                float x0 = x - own.left;
                float w0 = width + own.left + own.right;
                foreach (GUILayoutElement item in items)
                {
                    RectOffset m = item.OuterMargin();
                    float w = w0 - m.left - m.right;
                    if (item.widthStretch == 0)
                        w = Mathf.ClampFloat(w, item.widthMin, item.widthMax);
                    item.PlaceHorizontally(x0 + m.left, w);
                }
            }
            else
            {
                foreach (GUILayoutElement item in items)
                {
                    RectOffset m = item.OuterMargin();
                    float l = Mathf.LargerInt(m.left, padding.left);
                    float r = Mathf.LargerInt(m.right, padding.right);
                    float w = width - r - l;
                    if (item.widthStretch == 0)
                        w = Mathf.ClampFloat(w, item.widthMin, item.widthMax);
                    item.PlaceHorizontally(x + l, w);
                }
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            if (items.Count == 0)
                return;
            if (originAtZero)
                y = 0f;
            RectOffset padding = style.padding;
            if (vertical)
            {
                if (style != GUIStyle.none)
                {
                    float inTop = Mathf.LargerInt(padding.top, items[0].OuterMargin().top);
                    float inBottom = Mathf.LargerInt(padding.bottom, items[items.Count - 1].OuterMargin().bottom);
                    y += inTop;
                    height -= inTop + inBottom;
                }
                float available = height - gap * (items.Count - 1);
                float t = 0f;
                if (itemsMinHeight != itemsMaxHeight)
                    t = Mathf.ClampFloat((available - itemsMinHeight) / (itemsMaxHeight - itemsMinHeight), 0f, 1f);
                float extra = 0f;
                if (available > itemsMaxHeight && stretchCountY > 0)
                    extra = (available - itemsMaxHeight) / stretchCountY;
                int lastBottom = 0;
                bool first = true;
                foreach (GUILayoutElement item in items)
                {
                    float h = item.heightMin + (item.heightMax - item.heightMin) * t + extra * item.heightStretch;
                    if (!item.IsSpace())
                    {
                        RectOffset m = item.OuterMargin();
                        int top = first ? 0 : m.top;
                        first = false;
                        y += Mathf.LargerInt(top, lastBottom);
                        lastBottom = m.bottom;
                    }
                    item.PlaceVertically(Mathf.RoundFloat(y), Mathf.RoundFloat(h));
                    y += h + gap;
                }
            }
            else if (style == GUIStyle.none)
            {
                RectOffset own = OuterMargin();
                float y0 = y - own.top;
                float h0 = height + own.top + own.bottom;
                foreach (GUILayoutElement item in items)
                {
                    RectOffset m = item.OuterMargin();
                    float h = h0 - m.top - m.bottom;
                    if (item.heightStretch == 0)
                        h = Mathf.ClampFloat(h, item.heightMin, item.heightMax);
                    item.PlaceVertically(y0 + m.top, h);
                }
            }
            else
            {
                foreach (GUILayoutElement item in items)
                {
                    RectOffset m = item.OuterMargin();
                    float t = Mathf.LargerInt(m.top, padding.top);
                    float b = Mathf.LargerInt(m.bottom, padding.bottom);
                    float h = height - b - t;
                    if (item.heightStretch == 0)
                        h = Mathf.ClampFloat(h, item.heightMin, item.heightMax);
                    item.PlaceVertically(y + t, h);
                }
            }
        }

        public override string ToText()
        {
            StringBuilder text = new StringBuilder(base.ToText());
            indent += 4;
            foreach (GUILayoutElement item in items)
                text.Append('\n').Append(item.ToText());
            indent -= 4;
            return text.ToString();
        }
    }
}
