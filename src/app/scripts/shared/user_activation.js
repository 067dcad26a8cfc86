// A part of the page scripts that act only on the user's behalf (see their parts.txt).
// Whether this document has a transient user activation (a click or key press a moment ago), or,
// where the engine lacks navigator.userActivation, is handling a trusted user event. The getter is
// taken now, so that the page cannot replace it.
const USER_EVENT_TYPES = ['click', 'auxclick', 'dblclick', 'mousedown', 'mouseup', 'pointerdown',
  'pointerup', 'touchend', 'keydown', 'keyup', 'submit'];
const userActivation = window.navigator && window.navigator.userActivation;
const userActivationIsActive = typeof UserActivation === 'function'
  ? (Object.getOwnPropertyDescriptor(UserActivation.prototype, 'isActive') || {}).get
  : undefined;
function hasUserActivation() {
  if (userActivation && typeof userActivationIsActive === 'function') {
    return userActivationIsActive.call(userActivation) === true;
  }
  const event = window.event;
  return !!event && event.isTrusted === true && USER_EVENT_TYPES.includes(event.type);
}
