using System;
using System.Collections.Generic;

namespace RarodEngine
{
    // The automatic layout: one recorded tree per behaviour and per window,
    // recorded on the layout event and read back by the events after it.
    public partial class GUILayoutUtility
    {
        internal sealed class LayoutCache
        {
            internal GUILayoutContainer currentContainer;
            internal Stack<GUILayoutContainer> containerStack;
            internal GUILayoutContainer freeContainers;

            internal LayoutCache()
            {
                currentContainer = new GUILayoutContainer();
                containerStack = new Stack<GUILayoutContainer>();
                containerStack.Push(currentContainer);
                freeContainers = new GUILayoutContainer();
            }

            internal void CopyFrom(LayoutCache other)
            {
                currentContainer = other.currentContainer;
                containerStack = other.containerStack;
                freeContainers = other.freeContainers;
            }
        }

        static readonly Dictionary<int, LayoutCache> s_BehaviourCaches = new Dictionary<int, LayoutCache>();
        static readonly Dictionary<int, LayoutCache> s_WindowCaches = new Dictionary<int, LayoutCache>();
        static LayoutCache s_Current;
        // The working copy, made on first use.
        internal static LayoutCache current
        {
            get
            {
                if (s_Current == null)
                    s_Current = new LayoutCache();
                return s_Current;
            }
        }
        static readonly Rect s_PlaceholderRect = new Rect(0f, 0f, 1f, 1f);

        internal static LayoutCache SelectCache(int id, bool isWindow)
        {
            Dictionary<int, LayoutCache> caches = isWindow ? s_WindowCaches : s_BehaviourCaches;
            LayoutCache cache;
            if (!caches.TryGetValue(id, out cache))
            {
                cache = new LayoutCache();
                caches[id] = cache;
            }
            current.CopyFrom(cache);
            return cache;
        }

        static bool IsRecording(EventType type) { return type == EventType.LayoutPass || type == EventType.Consumed; }
        static EventType CurrentType() { return Event.GetCurrent().type; }

        internal static void BeginBehaviourLayout(int instanceID)
        {
            LayoutCache cache = SelectCache(instanceID, false);
            if (CurrentType() == EventType.LayoutPass)
                StartTree(cache);
        }

        internal static void BeginWindowLayout(int windowID, GUIStyle style, GUILayoutSizeOption[] options)
        {
            LayoutCache cache = SelectCache(windowID, true);
            if (CurrentType() != EventType.LayoutPass)
                return;
            StartTree(cache);
            GUILayoutContainer top = cache.currentContainer;
            top.style = style;
            top.windowId = windowID;
            if (options != null)
                top.UseOptions(options);
        }

        // A fresh tree for the layout event, shared by the cache and current.
        static void StartTree(LayoutCache cache)
        {
            cache.currentContainer = current.currentContainer = new GUILayoutContainer();
            current.containerStack.Clear();
            current.containerStack.Push(current.currentContainer);
            cache.freeContainers = current.freeContainers = new GUILayoutContainer();
        }

        internal static void ComputeLayout()
        {
            GUILayoutContainer top = current.currentContainer;
            if (top.windowId == -1)
            {
                top.MeasureWidth();
                top.PlaceHorizontally(0f, Math.Min((float)Screen.width, top.widthMax));
                top.MeasureHeight();
                top.PlaceVertically(0f, Math.Min((float)Screen.height, top.heightMax));
            }
            else
            {
                LayoutStandaloneGroup(top);
            }
            LayoutFreeGroups(current.freeContainers);
        }

        internal static void ComputeLayoutFullScreen()
        {
            GUILayoutContainer top = current.currentContainer;
            top.MeasureWidth();
            top.PlaceHorizontally(0f, (float)Screen.width);
            top.MeasureHeight();
            top.PlaceVertically(0f, (float)Screen.height);
            LayoutFreeGroups(current.freeContainers);
        }

        internal static void LayoutStandaloneGroup(GUILayoutContainer group)
        {
            float minWidth = group.widthMin, maxWidth = group.widthMax;
            group.MeasureWidth();
            group.PlaceHorizontally(group.placedRect.x, ClampMinFirst(group.widthMax, minWidth, maxWidth));
            float minHeight = group.heightMin, maxHeight = group.heightMax;
            group.MeasureHeight();
            group.PlaceVertically(group.placedRect.y, ClampMinFirst(group.heightMax, minHeight, maxHeight));
        }

        static float ClampMinFirst(float value, float min, float max)
        {
            if (value < min)
                return min;
            return value > max ? max : value;
        }

        internal static void LayoutFreeGroups(GUILayoutContainer list)
        {
            foreach (GUILayoutElement item in list.items)
                LayoutStandaloneGroup((GUILayoutContainer)item);
            list.cursor = 0;
        }

        internal static GUILayoutContainer BeginContainer(GUIStyle style, GUILayoutSizeOption[] options, Type containerClass)
        {
            return OpenContainer(style, options, containerClass, current.currentContainer);
        }

        internal static GUILayoutContainer BeginFreeContainer(GUIStyle style, Type containerClass)
        {
            return OpenContainer(style, null, containerClass, current.freeContainers);
        }

        static GUILayoutContainer OpenContainer(GUIStyle style, GUILayoutSizeOption[] options, Type containerClass,
                                                GUILayoutContainer parent)
        {
            GUILayoutContainer g;
            if (IsRecording(CurrentType()))
            {
                if (!typeof(GUILayoutContainer).IsAssignableFrom(containerClass))
                    throw new ArgumentException("A layout container must be a GUILayoutContainer, not " + containerClass);
                g = (GUILayoutContainer)Activator.CreateInstance(containerClass);
                g.style = style;
                if (options != null)
                    g.UseOptions(options);
                parent.AddItem(g);
            }
            else
            {
                g = parent.GetNextItem() as GUILayoutContainer;
                if (g == null)
                    throw new ArgumentException("A control was laid out where a group was recorded, or a group where a " +
                                                "control was; the layout pass and " + CurrentType() + " differ.");
                g.cursor = 0;
            }
            current.containerStack.Push(g);
            current.currentContainer = g;
            return g;
        }

        internal static void EndContainer()
        {
            current.containerStack.Pop();
            current.currentContainer = current.containerStack.Peek();
        }

        internal static Rect GetContentRect(GUIContent content, GUIStyle style, GUILayoutSizeOption[] options)
        {
            GUIUtility.CheckInGUIPass();
            EventType type = CurrentType();
            if (type == EventType.LayoutPass)
            {
                if (style.HeightDependsOnWidth())
                {
                    current.currentContainer.AddItem(new GUILayoutWrappedText(style, content, options));
                }
                else
                {
                    Vector2 size = style.CalcSize(content);
                    current.currentContainer.AddItem(new GUILayoutElement(size.x, size.x, size.y, size.y, style, options));
                }
                return s_PlaceholderRect;
            }
            if (type == EventType.Consumed)
                return s_PlaceholderRect;
            return current.currentContainer.GetNextItem().placedRect;
        }

        internal static Rect DoReserveRect(float widthMin, float widthMax, float heightMin, float heightMax, GUIStyle style,
                                           GUILayoutSizeOption[] options)
        {
            EventType type = CurrentType();
            if (type == EventType.LayoutPass)
            {
                current.currentContainer.AddItem(new GUILayoutElement(widthMin, widthMax, heightMin, heightMax, style, options));
                return s_PlaceholderRect;
            }
            if (type == EventType.Consumed)
                return s_PlaceholderRect;
            return current.currentContainer.GetNextItem().placedRect;
        }

        internal static Rect ReserveRectWithOptions(float width, float height, GUIStyle style, GUILayoutSizeOption[] options)
        {
            return DoReserveRect(width, width, height, height, style, options);
        }

        public static Rect ReserveRect(float width, float height, GUIStyle style)
        {
            return DoReserveRect(width, width, height, height, style, null);
        }

        public static Rect GetLastRect()
        {
            if (IsRecording(CurrentType()))
                return s_PlaceholderRect;
            return current.currentContainer.GetLastItemRect();
        }
    }
}
