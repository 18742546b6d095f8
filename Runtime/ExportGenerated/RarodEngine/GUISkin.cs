using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A script asset holding a font, twenty built-in styles, custom styles and
    // the text settings, with a case-insensitive lookup of styles by name.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_textField;
        [SerializeField] GUIStyle m_textArea;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle m_horizontalSlider;
        [SerializeField] GUIStyle m_horizontalSliderThumb;
        [SerializeField] GUIStyle m_verticalSlider;
        [SerializeField] GUIStyle m_verticalSliderThumb;
        [SerializeField] GUIStyle m_horizontalScrollbar;
        [SerializeField] GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] GUIStyle m_verticalScrollbar;
        [SerializeField] GUIStyle m_verticalScrollbarThumb;
        [SerializeField] GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] internal GUIStyle[] m_CustomStyles = new GUIStyle[1];
        [SerializeField] GUISettings m_Settings = new GUISettings();

        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        static GUIStyle s_Error;
        internal static GUISkin current;

        public delegate void SkinChangedHandler();
        // Raised whenever a skin is made current.
        public static SkinChangedHandler skinChanged;

        // The slots' lookup keys, in the table's order.
        internal const string kBoxKey = "box";
        internal const string kButtonKey = "button";
        internal const string kToggleKey = "toggle";
        internal const string kLabelKey = "label";
        internal const string kWindowKey = "window";
        internal const string kTextFieldKey = "textfield";
        internal const string kTextAreaKey = "textarea";
        internal const string kHorizontalSliderKey = "horizontalslider";
        internal const string kHorizontalSliderThumbKey = "horizontalsliderthumb";
        internal const string kVerticalSliderKey = "verticalslider";
        internal const string kVerticalSliderThumbKey = "verticalsliderthumb";
        internal const string kHorizontalScrollbarKey = "horizontalscrollbar";
        internal const string kHorizontalScrollbarThumbKey = "horizontalscrollbarthumb";
        internal const string kHorizontalScrollbarLeftButtonKey = "horizontalscrollbarleftbutton";
        internal const string kHorizontalScrollbarRightButtonKey = "horizontalscrollbarrightbutton";
        internal const string kVerticalScrollbarKey = "verticalscrollbar";
        internal const string kVerticalScrollbarThumbKey = "verticalscrollbarthumb";
        internal const string kVerticalScrollbarUpButtonKey = "verticalscrollbarupbutton";
        internal const string kVerticalScrollbarDownButtonKey = "verticalscrollbardownbutton";
        internal const string kScrollViewKey = "scrollview";

        public GUISkin()
        {
        }

        // The engine's enable message.
        void OnEnable() { HandleEnable(); }

        internal void HandleEnable()
        {
            Refresh();
            foreach (GUIStyle style in m_Styles.Values)
                style.RefreshObjectLinks();
        }

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (current != null && current == this)
                    GUIStyle.SetDefaultFont(m_Font);
                Refresh();
            }
        }

        public GUIStyle box { get { return m_box; } set { m_box = value; Refresh(); } }
        public GUIStyle button { get { return m_button; } set { m_button = value; Refresh(); } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; Refresh(); } }
        public GUIStyle label { get { return m_label; } set { m_label = value; Refresh(); } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; Refresh(); } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; Refresh(); } }
        public GUIStyle window { get { return m_window; } set { m_window = value; Refresh(); } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } set { m_horizontalSlider = value; Refresh(); } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; Refresh(); } }
        public GUIStyle verticalSlider { get { return m_verticalSlider; } set { m_verticalSlider = value; Refresh(); } }
        public GUIStyle verticalSliderThumb { get { return m_verticalSliderThumb; } set { m_verticalSliderThumb = value; Refresh(); } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; Refresh(); } }
        public GUIStyle horizontalScrollbarThumb { get { return m_horizontalScrollbarThumb; } set { m_horizontalScrollbarThumb = value; Refresh(); } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_horizontalScrollbarLeftButton; } set { m_horizontalScrollbarLeftButton = value; Refresh(); } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_horizontalScrollbarRightButton; } set { m_horizontalScrollbarRightButton = value; Refresh(); } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; Refresh(); } }
        public GUIStyle verticalScrollbarThumb { get { return m_verticalScrollbarThumb; } set { m_verticalScrollbarThumb = value; Refresh(); } }
        public GUIStyle verticalScrollbarUpButton { get { return m_verticalScrollbarUpButton; } set { m_verticalScrollbarUpButton = value; Refresh(); } }
        public GUIStyle verticalScrollbarDownButton { get { return m_verticalScrollbarDownButton; } set { m_verticalScrollbarDownButton = value; Refresh(); } }
        public GUIStyle scrollView { get { return m_ScrollView; } set { m_ScrollView = value; Refresh(); } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; Refresh(); } }

        public GUISettings settings { get { return m_Settings; } }

        // The fallback of failed lookups, made on first request.
        internal static GUIStyle GetErrorStyle()
        {
            if (s_Error == null)
                s_Error = new GUIStyle();
            return s_Error;
        }

        internal void Refresh()
        {
            if (m_CustomStyles == null)
                Debug.WriteMessage("The skin's custom styles are missing; only its built-in styles can be looked up.");
            BuildStyleTable();
        }

        // Empty slots get default styles; each slot's style takes its key as its
        // name; custom styles go in under their own names.
        internal void BuildStyleTable()
        {
            if (m_box == null) m_box = new GUIStyle();
            if (m_button == null) m_button = new GUIStyle();
            if (m_toggle == null) m_toggle = new GUIStyle();
            if (m_label == null) m_label = new GUIStyle();
            if (m_window == null) m_window = new GUIStyle();
            if (m_textField == null) m_textField = new GUIStyle();
            if (m_textArea == null) m_textArea = new GUIStyle();
            if (m_horizontalSlider == null) m_horizontalSlider = new GUIStyle();
            if (m_horizontalSliderThumb == null) m_horizontalSliderThumb = new GUIStyle();
            if (m_verticalSlider == null) m_verticalSlider = new GUIStyle();
            if (m_verticalSliderThumb == null) m_verticalSliderThumb = new GUIStyle();
            if (m_horizontalScrollbar == null) m_horizontalScrollbar = new GUIStyle();
            if (m_horizontalScrollbarThumb == null) m_horizontalScrollbarThumb = new GUIStyle();
            if (m_horizontalScrollbarLeftButton == null) m_horizontalScrollbarLeftButton = new GUIStyle();
            if (m_horizontalScrollbarRightButton == null) m_horizontalScrollbarRightButton = new GUIStyle();
            if (m_verticalScrollbar == null) m_verticalScrollbar = new GUIStyle();
            if (m_verticalScrollbarThumb == null) m_verticalScrollbarThumb = new GUIStyle();
            if (m_verticalScrollbarUpButton == null) m_verticalScrollbarUpButton = new GUIStyle();
            if (m_verticalScrollbarDownButton == null) m_verticalScrollbarDownButton = new GUIStyle();
            if (m_ScrollView == null) m_ScrollView = new GUIStyle();

            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            Enter(kBoxKey, m_box);
            Enter(kButtonKey, m_button);
            Enter(kToggleKey, m_toggle);
            Enter(kLabelKey, m_label);
            Enter(kWindowKey, m_window);
            Enter(kTextFieldKey, m_textField);
            Enter(kTextAreaKey, m_textArea);
            Enter(kHorizontalSliderKey, m_horizontalSlider);
            Enter(kHorizontalSliderThumbKey, m_horizontalSliderThumb);
            Enter(kVerticalSliderKey, m_verticalSlider);
            Enter(kVerticalSliderThumbKey, m_verticalSliderThumb);
            Enter(kHorizontalScrollbarKey, m_horizontalScrollbar);
            Enter(kHorizontalScrollbarThumbKey, m_horizontalScrollbarThumb);
            Enter(kHorizontalScrollbarLeftButtonKey, m_horizontalScrollbarLeftButton);
            Enter(kHorizontalScrollbarRightButtonKey, m_horizontalScrollbarRightButton);
            Enter(kVerticalScrollbarKey, m_verticalScrollbar);
            Enter(kVerticalScrollbarThumbKey, m_verticalScrollbarThumb);
            Enter(kVerticalScrollbarUpButtonKey, m_verticalScrollbarUpButton);
            Enter(kVerticalScrollbarDownButtonKey, m_verticalScrollbarDownButton);
            Enter(kScrollViewKey, m_ScrollView);

            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    // A later entry of the same name replaces the earlier one.
                    if (style != null)
                        m_Styles[style.name] = style;
                }
            }

            GUIStyle error = GetErrorStyle();
            error.stretchHeight = true;
            error.normal.textColor = new Color(1f, 0f, 0f, 1f);
        }

        void Enter(string key, GUIStyle style)
        {
            m_Styles[key] = style;
            style.name = key;
        }

        // The style of that name, or null; null too for a destroyed skin.
        public GUIStyle LookUpStyle(string styleName)
        {
            if (this == null)
            {
                Debug.WriteError("A style was looked up in a skin that has been destroyed.");
                return null;
            }
            if (m_Styles == null)
                BuildStyleTable();
            GUIStyle found;
            m_Styles.TryGetValue(styleName, out found);
            return found;
        }

        // Always a usable style: a missing name gives the error style and a warning.
        public GUIStyle GetStyleByName(string styleName)
        {
            GUIStyle found = LookUpStyle(styleName);
            if (found != null)
                return found;
            Debug.WriteWarning("Unable to find style '" + styleName + "' in skin '" + name + "' during " + CurrentEventTypeName());
            return GetErrorStyle();
        }

        // Makes this the skin controls draw with.
        internal void SetAsCurrent()
        {
            current = this;
            GUIStyle.SetDefaultFont(font);
            if (skinChanged != null)
                skinChanged();
        }

        public IEnumerator GetStyleEnumerator()
        {
            if (m_Styles == null)
                BuildStyleTable();
            return m_Styles.Values.GetEnumerator();
        }
    }
}
