// The panel page: it talks to the plug-in over the WebSocket of the server that served it, draws the
// panel of the effect the plug-in last sent, and sends the user's clicks and checkbox changes back.
// Everything is built with createElement and textContent: no text from a message becomes markup.
'use strict';

(() => {
  const panel = document.getElementById('panel');
  const reconnectDelays = [250, 500, 1000, 2000, 4000];

  // The pictures the plug-in names, drawn on a 16 x 16 grid: one list of [element, attributes] each.
  const left = 'M11 3 5 8l6 5z';
  const right = 'M5 3l6 5-6 5z';
  const icons = {
    None: [],
    JumpToKeyframeLeft2: [['path', { d: 'M9 3 4 8l5 5z' }], ['path', { d: 'M14 3 9 8l5 5z' }], ['rect', { x: 2, y: 3, width: 1.5, height: 10 }]],
    JumpToKeyframeRight2: [['path', { d: 'M2 3l5 5-5 5z' }], ['path', { d: 'M7 3l5 5-5 5z' }], ['rect', { x: 12.5, y: 3, width: 1.5, height: 10 }]],
    ToggleKeyframeCreate: [['path', { d: 'M8 2l6 6-6 6-6-6z', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5 }], ['path', { d: 'M7.25 5h1.5v2.25H11v1.5H8.75V11h-1.5V8.75H5v-1.5h2.25z' }]],
    ToggleKeyframeRemove: [['path', { d: 'M8 2l6 6-6 6-6-6z' }]],
    JumpToKeyframeLeft: [['path', { d: 'M10 3 5 8l5 5z' }], ['rect', { x: 3, y: 3, width: 1.5, height: 10 }]],
    JumpToKeyframeRight: [['path', { d: 'M6 3l5 5-5 5z' }], ['rect', { x: 11.5, y: 3, width: 1.5, height: 10 }]],
    SetKey: [['path', { d: 'M8 3l5 5-5 5-5-5z' }]],
    DeleteKey: [['path', { d: 'M8 3l5 5-5 5-5-5z', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5 }], ['path', { d: 'M3 3l10 10', stroke: 'currentColor', 'stroke-width': 1.5 }]],
    TrackLeftFrame: [['path', { d: left }], ['rect', { x: 3, y: 3, width: 1.5, height: 10 }]],
    TrackLeft: [['path', { d: left }]],
    Stop: [['rect', { x: 4, y: 4, width: 8, height: 8 }]],
    TrackRight: [['path', { d: right }]],
    TrackRightFrame: [['path', { d: right }], ['rect', { x: 11.5, y: 3, width: 1.5, height: 10 }]],
    Refine: [['circle', { cx: 8, cy: 8, r: 4.5, fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5 }], ['circle', { cx: 8, cy: 8, r: 1.5 }]],
    RefineAll: [['circle', { cx: 8, cy: 8, r: 5.5, fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5 }], ['circle', { cx: 8, cy: 8, r: 3, fill: 'none', stroke: 'currentColor', 'stroke-width': 1.5 }], ['circle', { cx: 8, cy: 8, r: 1 }]],
  };
  const svgNamespace = 'http://www.w3.org/2000/svg';

  // The colour scheme's members and the style variables they become.
  const colourVariables = {
    background: '--wn-background',
    main: '--wn-main',
    disabled: '--wn-disabled',
    disabledBackground: '--wn-disabled-background',
    highlighted: '--wn-highlighted',
    hot: '--wn-hot',
  };

  let socket = null;
  let failedTries = 0;

  function isText(value) {
    return typeof value === 'string';
  }

  function idOf(element) {
    return element && element.id && isText(element.id.id) ? element.id.id : '';
  }

  function childrenOf(element) {
    return Array.isArray(element.children) ? element.children : [];
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify(message));
    }
  }

  function eventMessage(effectId, element, event) {
    return { effectId, paramId: { id: idOf(element) }, event };
  }

  function picture(name) {
    if (!isText(name) || !Object.prototype.hasOwnProperty.call(icons, name)) {
      return null;
    }
    const svg = document.createElementNS(svgNamespace, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('fill', 'currentColor');
    svg.setAttribute('aria-hidden', 'true');
    svg.dataset.icon = name;
    for (const [kind, attributes] of icons[name]) {
      const shape = document.createElementNS(svgNamespace, kind);
      for (const [attribute, value] of Object.entries(attributes)) {
        shape.setAttribute(attribute, String(value));
      }
      svg.appendChild(shape);
    }
    return svg;
  }

  // The DOM node of one element and its children, or null for a kind the page does not know.
  function build(element, effectId) {
    if (!element || typeof element !== 'object') {
      return null;
    }
    let node = null;
    switch (element.type) {
      case 'io.corvane.framework.CepDiv':
        node = document.createElement('div');
        if (isText(element.classes) && element.classes !== '') {
          node.className = element.classes;
        }
        appendChildren(node, element, effectId);
        break;
      case 'io.corvane.framework.CepButton':
        node = document.createElement('button');
        node.type = 'button';
        for (const name of Array.isArray(element.classes) ? element.classes : []) {
          if (isText(name) && name !== '' && !/\s/.test(name)) {
            node.classList.add(name);
          }
        }
        if (isText(element.tooltip) && element.tooltip !== '') {
          node.title = element.tooltip;
        }
        node.disabled = element.enabled === false;
        appendChildren(node, element, effectId);
        node.addEventListener('click', () => {
          send(eventMessage(effectId, element, { type: 'io.corvane.framework.CepButtonEvent' }));
        });
        break;
      case 'io.corvane.framework.CepPlainText':
        node = document.createElement('span');
        node.className = 'wn-text';
        node.textContent = isText(element.text) ? element.text : '';
        break;
      case 'io.corvane.framework.CepSvg':
        node = picture(element.icon === undefined ? 'None' : element.icon);
        break;
      case 'io.corvane.framework.CepLabel':
        node = document.createElement('label');
        node.className = 'wn-label';
        appendChildren(node, element, effectId);
        break;
      case 'io.corvane.framework.CepCheckbox': {
        node = document.createElement('label');
        node.className = 'wn-checkbox';
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = element.checked === true;
        box.disabled = element.enabled === false;
        box.addEventListener('change', () => {
          send(eventMessage(effectId, element, { type: 'io.corvane.framework.CepCheckboxEvent', checked: box.checked }));
        });
        const text = document.createElement('span');
        text.textContent = isText(element.label) ? element.label : '';
        node.append(box, text);
        appendChildren(node, element, effectId);
        break;
      }
      default:
        return null;
    }
    if (node) {
      node.dataset.id = idOf(element);
    }
    return node;
  }

  function appendChildren(node, element, effectId) {
    for (const child of childrenOf(element)) {
      const built = build(child, effectId);
      if (built) {
        node.appendChild(built);
      }
    }
  }

  function applyColours(scheme) {
    const style = document.documentElement.style;
    for (const [member, variable] of Object.entries(colourVariables)) {
      const colour = scheme && scheme[member];
      const channels = colour ? [colour.r, colour.g, colour.b] : [];
      if (channels.length === 3 && channels.every((c) => typeof c === 'number' && Number.isFinite(c))) {
        style.setProperty(variable, `rgb(${channels.join(', ')})`);
      }
    }
  }

  function showEffect(state) {
    if (!isText(state.effectId) || !state.layout || typeof state.layout !== 'object') {
      return;
    }
    applyColours(state.colorscheme);
    const root = document.createElement('div');
    root.className = 'wn-root';
    appendChildren(root, state.layout, state.effectId);
    panel.replaceChildren(root);
    panel.dataset.effectId = state.effectId;
    panel.dataset.view = 'effect';
  }

  function showNoEffect() {
    const note = document.createElement('p');
    note.className = 'wn-note';
    note.textContent = 'No effect to show. Select a tracked effect.';
    panel.replaceChildren(note);
    delete panel.dataset.effectId;
    panel.dataset.view = 'none';
  }

  function receive(text) {
    let state;
    try {
      state = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (!state || typeof state !== 'object') {
      return;
    }
    if (state.type === 'io.corvane.framework.CurrentEffectStateMessage') {
      showEffect(state);
    } else if (state.type === 'io.corvane.framework.NoEffectStateMessage') {
      showNoEffect();
    }
  }

  function connect() {
    panel.dataset.connection = 'connecting';
    socket = new WebSocket(`ws://${window.location.host}/`);
    socket.addEventListener('open', () => {
      failedTries = 0;
      panel.dataset.connection = 'open';
    });
    socket.addEventListener('message', (event) => {
      if (isText(event.data)) {
        receive(event.data);
      }
    });
    socket.addEventListener('close', () => {
      panel.dataset.connection = 'closed';
      const delay = reconnectDelays[Math.min(failedTries, reconnectDelays.length - 1)];
      failedTries += 1;
      window.setTimeout(connect, delay);
    });
  }

  showNoEffect();
  connect();
})();
