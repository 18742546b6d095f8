using System;
using System.Text;

namespace RarodEngine
{
    // One laid-out item: minimum and maximum sizes (a maximum of 0 means
    // none), stretch weights and the rectangle it was placed in. Measuring
    // runs bottom up, placing top down, first along x and then along y.
    public class GUILayoutElement
    {
        GUIStyle m_Style;
        public float widthMin, widthMax, heightMin, heightMax;
        public Rect placedRect = new Rect(0f, 0f, 0f, 0f);
        public int widthStretch, heightStretch;

        internal static Rect placeholderRect = new Rect(0f, 0f, 1f, 1f);
        // Indentation of the debugging text.
        protected static int indent = 0;

        public GUILayoutElement(float widthMin, float widthMax, float heightMin, float heightMax, GUIStyle style)
        {
            this.widthMin = widthMin;
            this.widthMax = widthMax;
            this.heightMin = heightMin;
            this.heightMax = heightMax;
            if (style == null)
                style = GUIStyle.none;
            UseStyle(style);
        }

        public GUILayoutElement(float widthMin, float widthMax, float heightMin, float heightMax, GUIStyle style,
                                GUILayoutSizeOption[] options)
        {
            this.widthMin = widthMin;
            this.widthMax = widthMax;
            this.heightMin = heightMin;
            this.heightMax = heightMax;
            UseStyle(style);
            UseOptions(options);
        }

        public GUIStyle style
        {
            get { return m_Style; }
            set { UseStyle(value); }
        }

        public virtual void UseOptions(GUILayoutSizeOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutSizeOption option in options)
            {
                switch (option.kind)
                {
                    case GUILayoutSizeOption.Kind.WidthFixed:
                        widthMin = widthMax = (float)option.value;
                        widthStretch = 0;
                        break;
                    case GUILayoutSizeOption.Kind.HeightFixed:
                        heightMin = heightMax = (float)option.value;
                        heightStretch = 0;
                        break;
                    case GUILayoutSizeOption.Kind.WidthAtLeast:
                        widthMin = (float)option.value;
                        if (widthMax < widthMin)
                            widthMax = widthMin;
                        break;
                    case GUILayoutSizeOption.Kind.WidthAtMost:
                        widthMax = (float)option.value;
                        if (widthMin > widthMax)
                            widthMin = widthMax;
                        widthStretch = 0;
                        break;
                    case GUILayoutSizeOption.Kind.HeightAtLeast:
                        heightMin = (float)option.value;
                        if (heightMax < heightMin)
                            heightMax = heightMin;
                        break;
                    case GUILayoutSizeOption.Kind.HeightAtMost:
                        heightMax = (float)option.value;
                        if (heightMin > heightMax)
                            heightMin = heightMax;
                        heightStretch = 0;
                        break;
                    case GUILayoutSizeOption.Kind.WidthStretch:
                        widthStretch = (int)option.value;
                        break;
                    case GUILayoutSizeOption.Kind.HeightStretch:
                        heightStretch = (int)option.value;
                        break;
                }
            }
            if (widthMax != 0 && widthMax < widthMin)
                widthMax = widthMin;
            if (heightMax != 0 && heightMax < heightMin)
                heightMax = heightMin;
        }

        public virtual void UseStyle(GUIStyle style)
        {
            widthStretch = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            heightStretch = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void PlaceVertically(float y, float height)
        {
            placedRect.SetY(y);
            placedRect.SetHeight(height);
        }

        public virtual void PlaceHorizontally(float x, float width)
        {
            placedRect.SetX(x);
            placedRect.SetWidth(width);
        }

        public virtual void MeasureHeight() { }
        public virtual void MeasureWidth() { }

        public virtual RectOffset OuterMargin() { return style.margin; }

        // Spaces carry no margins and take no gaps on the main axis.
        internal bool IsSpace() { return m_Style == GUILayoutUtility.GetSpaceStyle(); }

        public virtual string ToText()
        {
            StringBuilder text = new StringBuilder();
            text.Append(' ', indent);
            text.Append(m_Style != null ? m_Style.name : "(no style)");
            text.Append(' ').Append(GetType().Name);
            text.Append(" x ").Append(placedRect.GetX()).Append('-').Append(placedRect.GetRight());
            text.Append(" y ").Append(placedRect.GetY()).Append('-').Append(placedRect.GetBottom());
            text.Append(" w ").Append(widthMin).Append('-').Append(widthMax).Append(widthStretch != 0 ? "+" : "");
            text.Append(" h ").Append(heightMin).Append('-').Append(heightMax).Append(heightStretch != 0 ? "+" : "");
            return text.ToString();
        }

        public override string ToString() { return ToText(); }
    }
}
