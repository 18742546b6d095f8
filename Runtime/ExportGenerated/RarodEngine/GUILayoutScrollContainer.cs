namespace RarodEngine
{
    // The content of a scroll view: measured at its natural size, but asking
    // its parent for at most 32 pixels along a scrolling axis; the client
    // size is what the content is placed in.
    public class GUILayoutScrollContainer : GUILayoutContainer
    {
        const float kScrollingMinimum = 32f;

        public GUIStyle horizontalBarStyle;
        public GUIStyle verticalBarStyle;
        public float naturalMinWidth, naturalMaxWidth, naturalMinHeight, naturalMaxHeight;
        public float clientWidth, clientHeight;
        public bool scrollsHorizontally = true;
        public bool scrollsVertically = true;
        public bool showsHorizontalBar;
        public bool showsVerticalBar;

        public override void MeasureWidth()
        {
            float keptMin = widthMin, keptMax = widthMax;
            if (scrollsHorizontally)
                widthMin = widthMax = 0f;
            base.MeasureWidth();
            naturalMinWidth = widthMin;
            naturalMaxWidth = widthMax;
            if (!scrollsHorizontally)
                return;
            if (widthMin > kScrollingMinimum)
                widthMin = kScrollingMinimum;
            if (keptMin != 0f)
                widthMin = keptMin;
            if (keptMax != 0f)
            {
                widthMax = keptMax;
                widthStretch = 0;
            }
        }

        public override void PlaceHorizontally(float x, float width)
        {
            float w = width;
            if (showsVerticalBar)
                w -= verticalBarStyle.fixedWidth + verticalBarStyle.margin.left;
            if (scrollsHorizontally && w < naturalMinWidth)
            {
                showsHorizontalBar = true;
                widthMin = naturalMinWidth;
                widthMax = naturalMaxWidth;
                base.PlaceHorizontally(x, naturalMinWidth);
                placedRect.SetWidth(width);
                clientWidth = naturalMinWidth;
            }
            else
            {
                showsHorizontalBar = false;
                if (scrollsHorizontally)
                {
                    widthMin = naturalMinWidth;
                    widthMax = naturalMaxWidth;
                }
                base.PlaceHorizontally(x, w);
                placedRect.SetWidth(width);
                clientWidth = w;
            }
        }

        float HorizontalBarHeight() { return horizontalBarStyle.fixedHeight + horizontalBarStyle.margin.top; }

        public override void MeasureHeight()
        {
            float keptMin = heightMin, keptMax = heightMax;
            if (scrollsVertically)
                heightMin = heightMax = 0f;
            base.MeasureHeight();
            naturalMinHeight = heightMin;
            naturalMaxHeight = heightMax;
            if (showsHorizontalBar)
            {
                float bar = HorizontalBarHeight();
                heightMin += bar;
                heightMax += bar;
            }
            if (!scrollsVertically)
                return;
            if (heightMin > kScrollingMinimum)
                heightMin = kScrollingMinimum;
            if (keptMin != 0f)
                heightMin = keptMin;
            if (keptMax != 0f)
            {
                heightMax = keptMax;
                heightStretch = 0;
            }
        }

        public override void PlaceVertically(float y, float height)
        {
            float h = height;
            if (showsHorizontalBar)
                h -= HorizontalBarHeight();
            if (scrollsVertically && h < naturalMinHeight)
            {
                if (!showsHorizontalBar && !showsVerticalBar)
                {
                    // The vertical bar takes width: place the content again, narrower.
                    clientWidth = placedRect.GetWidth() - verticalBarStyle.fixedWidth - verticalBarStyle.margin.left;
                    if (clientWidth < naturalMinWidth)
                        clientWidth = naturalMinWidth;
                    float outerWidth = placedRect.GetWidth();
                    PlaceHorizontally(placedRect.GetX(), clientWidth);
                    MeasureHeight();
                    placedRect.SetWidth(outerWidth);
                }
                float keptMin = heightMin, keptMax = heightMax;
                heightMin = naturalMinHeight;
                heightMax = naturalMaxHeight;
                base.PlaceVertically(y, naturalMinHeight);
                heightMin = keptMin;
                heightMax = keptMax;
                placedRect.SetHeight(height);
                clientHeight = naturalMinHeight;
            }
            else
            {
                if (scrollsVertically)
                {
                    heightMin = naturalMinHeight;
                    heightMax = naturalMaxHeight;
                }
                base.PlaceVertically(y, h);
                placedRect.SetHeight(height);
                clientHeight = h;
            }
        }
    }

    // A control whose height follows its width (word-wrapped text): its
    // height is measured at the width it was placed at.
    public class GUILayoutWrappedText : GUILayoutElement
    {
        public GUIContent content;
        public float pinnedMinHeight, pinnedMaxHeight;

        public GUILayoutWrappedText(GUIStyle style, GUIContent content, GUILayoutSizeOption[] options)
            : base(0f, 0f, 0f, 0f, style)
        {
            this.content = new GUIContent(content);
            UseOptions(options);
            pinnedMinHeight = heightMin;
            pinnedMaxHeight = heightMax;
        }

        public override void MeasureWidth()
        {
            if (widthMin != 0f && widthMax != 0f)
                return;
            float minWidth, maxWidth;
            style.CalcMinMaxWidth(content, out minWidth, out maxWidth);
            if (widthMin == 0f)
                widthMin = minWidth;
            if (widthMax == 0f)
                widthMax = maxWidth;
        }

        public override void MeasureHeight()
        {
            if (pinnedMinHeight != 0f && pinnedMaxHeight != 0f)
                return;
            float h = style.CalcHeight(content, placedRect.GetWidth());
            heightMin = pinnedMinHeight != 0f ? pinnedMinHeight : h;
            heightMax = pinnedMaxHeight != 0f ? pinnedMaxHeight : h;
        }
    }
}
