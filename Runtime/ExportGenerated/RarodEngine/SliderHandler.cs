using System;

namespace RarodEngine
{
    // A slider's drag, kept per control between events.
    public sealed class SliderDragState
    {
        public float dragStartPosition;
        public float dragStartValue;
        public bool dragging;

        public SliderDragState() { }
    }

    // One event of one slider or scrollbar: presses, drags, paging and drawing.
    internal struct SliderHandler
    {
        // A thumb is hit at least this far around its centre.
        const float kMinimumThumbHit = 12f;

        Rect position;
        float currentValue;
        float size;
        float start;
        float end;
        GUIStyle sliderStyle;
        GUIStyle thumbStyle;
        bool horizontal;
        int controlID;

        public void Construct(Rect position, float currentValue, float size, float start, float end,
                              GUIStyle sliderStyle, GUIStyle thumbStyle, bool horizontal, int controlID)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.sliderStyle = sliderStyle;
            this.thumbStyle = thumbStyle;
            this.horizontal = horizontal;
            this.controlID = controlID;
        }

        public float HandleEvent()
        {
            if (sliderStyle == null || thumbStyle == null)
                return currentValue;
            switch (EventTypeForControl())
            {
                case EventType.MousePress: return HandlePress();
                case EventType.MouseRelease: return HandleRelease();
                case EventType.MouseDragMotion: return HandleDrag();
                case EventType.RepaintPass: return HandleRepaint();
                default: return currentValue;
            }
        }

        float HandlePress()
        {
            if (!position.ContainsPoint(Pointer()) || IsEmptyRange())
                return currentValue;
            GUI.SetScrollTroughSide(0);
            GUIUtility.SetHotControl(controlID);
            Event.GetCurrent().Use();
            if (ThumbHitRect().ContainsPoint(Pointer()))
            {
                BeginDrag(ClampedValue());
                return currentValue;
            }
            GUI.changed = true;
            if (PagingSupported())
            {
                DragState().dragging = false;
                GUI.SetNextScrollStepTime(LocalClock.Now().AddMilliseconds(250));
                GUI.SetScrollTroughSide(TroughSideOfPointer());
                return PagedValue();
            }
            float v = ValueAtPointer();
            BeginDrag(v);
            return ClampValue(v);
        }

        float HandleDrag()
        {
            if (GUIUtility.GetHotControl() != controlID)
                return currentValue;
            SliderDragState state = DragState();
            if (!state.dragging)
                return currentValue;
            GUI.changed = true;
            Event.GetCurrent().Use();
            return ClampValue(state.dragStartValue + (PointerAlongAxis() - state.dragStartPosition) / PixelsPerValue());
        }

        float HandleRelease()
        {
            if (GUIUtility.GetHotControl() == controlID)
            {
                Event.GetCurrent().Use();
                GUIUtility.SetHotControl(0);
            }
            return currentValue;
        }

        float HandleRepaint()
        {
            sliderStyle.DrawForControl(position, GUIContent.none, controlID);
            thumbStyle.DrawForControl(ThumbRect(), GUIContent.none, controlID);
            if (GUIUtility.GetHotControl() != controlID || !position.ContainsPoint(Pointer()) || IsEmptyRange())
                return currentValue;
            if (ThumbRect().ContainsPoint(Pointer()))
            {
                // A held page step ends when the thumb reaches the pointer.
                if (GUI.GetScrollTroughSide() != 0)
                    GUIUtility.SetHotControl(0);
                return currentValue;
            }
            GUI.InternalRepaintEditorWindow();
            DateTime now = LocalClock.Now();
            if (now < GUI.GetNextScrollStepTime())
                return currentValue;
            if (TroughSideOfPointer() != GUI.GetScrollTroughSide())
                return currentValue;
            GUI.SetNextScrollStepTime(now.AddMilliseconds(30));
            if (PagingSupported())
            {
                DragState().dragging = false;
                GUI.changed = true;
                return PagedValue();
            }
            return ClampedValue();
        }

        EventType EventTypeForControl() { return Event.GetCurrent().GetTypeForControl(controlID); }
        static Vector2 Pointer() { return Event.GetCurrent().GetMousePosition(); }

        int TroughSideOfPointer()
        {
            Rect thumb = ThumbRect();
            float pointer = horizontal ? Pointer().x : Pointer().y;
            return pointer > (horizontal ? thumb.x : thumb.y) ? 1 : -1;
        }

        bool IsEmptyRange() { return start == end; }
        bool PagingSupported() { return size != 0f && GUI.usePageScrollbars; }

        float PagedValue()
        {
            float sign = end >= start ? 1f : -1f;
            float v = PointerAlongAxis() > ThumbFarEdge() ? currentValue + size * sign * 0.9f
                                                          : currentValue - size * sign * 0.9f;
            return ClampValue(v);
        }

        float ThumbFarEdge()
        {
            Rect thumb = ThumbRect();
            return horizontal ? thumb.x + thumb.width - position.x : thumb.y + thumb.height - position.y;
        }

        float ValueAtPointer()
        {
            Rect thumb = ThumbRect();
            float half = (horizontal ? thumb.width : thumb.height) * 0.5f;
            return (PointerAlongAxis() - half) / PixelsPerValue() + start - size * 0.5f;
        }

        float ClampValue(float v)
        {
            float min = MinValue(), max = MaxValue();
            if (v < min)
                return min;
            return v > max ? max : v;
        }

        float ClampedValue() { return ClampValue(currentValue); }

        Rect ThumbHitRect()
        {
            Rect r = ThumbRect();
            if (r.width < kMinimumThumbHit)
            {
                r.SetX(r.x - (kMinimumThumbHit - r.width) / 2f);
                r.SetWidth(kMinimumThumbHit);
            }
            if (r.height < kMinimumThumbHit)
            {
                r.SetY(r.y - (kMinimumThumbHit - r.height) / 2f);
                r.SetHeight(kMinimumThumbHit);
            }
            return r;
        }

        void BeginDrag(float v)
        {
            SliderDragState state = DragState();
            state.dragStartPosition = PointerAlongAxis();
            state.dragStartValue = v;
            state.dragging = true;
        }

        SliderDragState DragState()
        {
            return (SliderDragState)GUIUtility.GetControlState(typeof(SliderDragState), controlID);
        }

        Rect ThumbRect() { return horizontal ? HorizontalThumbRect() : VerticalThumbRect(); }

        Rect HorizontalThumbRect()
        {
            RectOffset padding = sliderStyle.padding;
            float ppv = PixelsPerValue();
            float c = ClampedValue();
            if (start < end)
                return new Rect((c - start) * ppv + position.x + padding.left, position.y + padding.top,
                                size * ppv + ThumbExtent(), position.height - padding.vertical);
            return new Rect((c + size - start) * ppv + position.x + padding.left, position.y,
                            size * -ppv + ThumbExtent(), position.height);
        }

        Rect VerticalThumbRect()
        {
            RectOffset padding = sliderStyle.padding;
            float ppv = PixelsPerValue();
            float c = ClampedValue();
            if (start < end)
                return new Rect(position.x + padding.left, (c - start) * ppv + position.y + padding.top,
                                position.width - padding.horizontal, size * ppv + ThumbExtent());
            return new Rect(position.x + padding.left, (c + size - start) * ppv + position.y + padding.top,
                            position.width - padding.horizontal, size * -ppv + ThumbExtent());
        }

        float PointerAlongAxis() { return horizontal ? Pointer().x - position.x : Pointer().y - position.y; }

        // Pixels of track per value unit; an empty range has none rather than a division by zero.
        float PixelsPerValue()
        {
            if (IsEmptyRange())
                return 0f;
            RectOffset padding = sliderStyle.padding;
            float track = horizontal ? position.width - padding.horizontal : position.height - padding.vertical;
            return (track - ThumbExtent()) / (end - start);
        }

        float ThumbExtent()
        {
            if (horizontal)
                return thumbStyle.fixedWidth != 0f ? thumbStyle.fixedWidth : thumbStyle.padding.horizontal;
            return thumbStyle.fixedHeight != 0f ? thumbStyle.fixedHeight : thumbStyle.padding.vertical;
        }

        float MinValue() { return Math.Min(start, end); }
        float MaxValue() { return Math.Max(start, end) - size; }
    }
}
