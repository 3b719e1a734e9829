// The panel of `modhost serve`: the module's plugs as controls, its calls as
// they come. Everything from the module is put in as text, never as markup.
'use strict';

const token = document.body.dataset.token;
const DT_ENUM = 0, DT_BOOL = 4, DT_FLOAT = 6, DT_INT = 8;
const typeNames = { 0: 'enum', 4: 'bool', 5: 'audio', 6: 'float', 8: 'int' };
const traceShown = 3000; // rows of the trace the page keeps
let plugShape = '';
let lastValues = [];
let pendingTrace = [];
let traceTotal = 0;
let traceDrawQueued = false;

const $ = (id) => document.getElementById(id);
function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

async function post(path, body) {
  const response = await fetch(path + '?token=' + encodeURIComponent(token), {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body || {}) });
  const answer = await response.json().catch(() => ({ error: 'no answer' }));
  $('request-error').hidden = !answer.error;
  $('request-error').textContent = answer.error || '';
}
const step = (text) => post('step', { step: text });
const setPlug = (plug, value) => post('step', { plug: plug, set: String(value) });

function hexWord(word) { return '0x' + (word >>> 0).toString(16).toUpperCase().padStart(8, '0'); }

// The control of one plug, by its datatype.
function control(plug, index) {
  const cell = element('td');
  const field = (value) => {
    const input = element('input', undefined, 'value-field');
    input.type = 'text';
    input.value = value;
    input.addEventListener('change', () => setPlug(index, input.value));
    return input;
  };
  if (plug.datatype === DT_BOOL) {
    const box = element('input', undefined, 'check');
    box.type = 'checkbox';
    box.checked = plug.word !== 0;
    box.addEventListener('change', () => setPlug(index, box.checked ? 'true' : 'false'));
    cell.append(box);
  } else if (plug.datatype === DT_FLOAT) {
    const slider = element('input', undefined, 'slider');
    slider.type = 'range';
    slider.min = -10; slider.max = 10; slider.step = 0.01;
    slider.addEventListener('change', () => setPlug(index, slider.value));
    cell.append(field(plug.value), slider, element('span', '', 'bits'));
  } else if (plug.datatype === DT_ENUM && plug.items.length > 0) {
    const choice = element('select', undefined, 'choice');
    for (const [value, text] of plug.items) {
      const option = element('option', value + ' ' + text);
      option.value = String(value);
      choice.append(option);
    }
    choice.addEventListener('change', () => setPlug(index, choice.value));
    cell.append(choice);
  } else {
    cell.append(field(plug.datatype === DT_ENUM ? String(plug.word | 0) : plug.value));
  }
  if (plug.datatype === DT_ENUM) {
    const list = element('input', undefined, 'list-field');
    list.type = 'text';
    list.placeholder = 'a new list text';
    const give = element('button', 'hand the list', 'list-set');
    give.type = 'button';
    give.addEventListener('click', () => post('step', { plug: index, list: list.value }));
    cell.append(element('br'), list, give);
  }
  return cell;
}

// Shows values in the controls, leaving alone the one being typed in.
function showValue(row, plug) {
  const editing = (input) => input && input === document.activeElement;
  const field = row.querySelector('.value-field');
  if (field && !editing(field))
    field.value = plug.datatype === DT_ENUM ? String(plug.word | 0) : plug.value;
  const box = row.querySelector('.check');
  if (box) box.checked = plug.word !== 0;
  const slider = row.querySelector('.slider');
  if (slider && !editing(slider)) slider.value = parseFloat(plug.value) || 0;
  const bits = row.querySelector('.bits');
  if (bits) bits.textContent = ' bits ' + hexWord(plug.word);
  const choice = row.querySelector('.choice');
  if (choice && !editing(choice)) choice.value = String(plug.word | 0);
}

function renderPlugs(state) {
  const body = $('plugs').tBodies[0];
  const shape = JSON.stringify(state.plugs.map((p) => [p.name, p.datatype, p.direction, p.items, p.itemCount]));
  if (shape !== plugShape) {
    plugShape = shape;
    body.replaceChildren();
    state.plugs.forEach((plug, index) => {
      const row = element('tr');
      row.id = 'plug-' + index;
      row.dataset.name = plug.name;
      row.append(element('td', String(index)), element('td', plug.name, 'name'),
        element('td', typeNames[plug.datatype] || String(plug.datatype)),
        element('td', plug.direction === 1 ? 'out' : 'in'), control(plug, index), element('td', '', 'value'));
      body.append(row);
    });
  }
  state.plugs.forEach((plug, index) => {
    const row = $('plug-' + index);
    showValue(row, plug);
    const value = row.querySelector('.value');
    value.replaceChildren(element('span', plug.value, 'shown'));
    if (plug.text) value.append(element('span', ' text "' + plug.text + '"', 'text'));
    if (plug.list && plug.items.length === 0)
      value.append(element('span', ' list "' + plug.list + '" (' + plug.itemCount + ' items)', 'list'));
    const was = state.marks[String(index)];
    row.classList.toggle('marked', was !== undefined);
    if (was !== undefined) value.append(element('span', 'was ' + was, 'was'));
    row.classList.toggle('changed', lastValues[index] !== undefined && lastValues[index] !== plug.value);
  });
  lastValues = state.plugs.map((plug) => plug.value);
}

function render(state) {
  $('library').textContent = state.library;
  $('identity').textContent = state.identity;
  $('status').textContent = state.busy || (state.fault ? 'stopped' : 'ready') +
    (state.reloads ? ' · reloaded ' + state.reloads + '×' : '');
  $('fault').hidden = !state.fault;
  if (state.fault) {
    $('fault-text').textContent = state.fault.text;
    $('fault-command').textContent = state.fault.command;
  }
  $('note').hidden = !state.note;
  $('note').textContent = state.note;
  renderPlugs(state);
  const steps = $('steps');
  steps.replaceChildren();
  for (const taken of state.steps) {
    const item = element('li', taken.text);
    for (const [kind, count] of Object.entries(taken.findings))
      item.append(element('span', ' !! ' + count + ' ' + kind + (count === 1 ? '' : 's'), 'step-' + kind.split(' ').pop()));
    steps.append(item);
  }
  $('command').textContent = state.command;
}

// One line of the trace, made only when it is shown; as `modhost run --trace` writes it.
function traceLine(record) {
  switch (record.record) {
  case 'stage': return ['== ' + record.text, 'stage'];
  case 'finding': return ['!! ' + record.kind + ': ' + record.text, record.kind.split(' ').pop()];
  case 'fault': return ['!! ' + record.text, 'fault'];
  case 'skipped': return ['... ' + record.count + ' calls not kept', 'skipped'];
  }
  const head = ' '.repeat(2 * record.depth) + record.side + '#' + record.object + (record.toModule ? ' -> ' : ' <- ');
  if (record.answer)
    return [head + record.call.split(' ')[0] + ' => ' + (record.outcome || 'returned'), 'answer'];
  let call = record.call;
  const at = call.indexOf(' plug ');
  if (record.plug && at >= 0) {
    let end = call.indexOf(' ', at + 6);
    if (end < 0) end = call.length;
    call = call.slice(0, end) + ' ' + record.plug + call.slice(end);
  }
  return [head + call, 'call'];
}

function drawTrace() {
  traceDrawQueued = false;
  const trace = $('trace');
  const atEnd = trace.scrollTop + trace.clientHeight >= trace.scrollHeight - 4;
  const shown = pendingTrace.slice(-traceShown);
  pendingTrace = [];
  const rows = document.createDocumentFragment();
  for (const record of shown) {
    const [text, kind] = traceLine(record);
    rows.append(element('div', text, kind));
  }
  trace.append(rows);
  while (trace.childElementCount > traceShown) trace.firstElementChild.remove();
  $('trace-count').textContent = '(' + traceTotal + ' records, the last ' + trace.childElementCount + ' shown)';
  if (atEnd) trace.scrollTop = trace.scrollHeight;
}

function takeTrace(batch) {
  const [forgotten, ...records] = batch;
  if (forgotten > 0) pendingTrace.push({ record: 'skipped', count: forgotten });
  traceTotal += forgotten + records.length;
  pendingTrace.push(...records);
  if (pendingTrace.length > traceShown) pendingTrace = pendingTrace.slice(-traceShown);
  if (!traceDrawQueued) {
    traceDrawQueued = true;
    requestAnimationFrame(drawTrace);
  }
}

$('message').addEventListener('click', () => step('message ' + $('message-text').value));
$('process').addEventListener('click', () => step('process ' + $('process-blocks').value));
$('event').addEventListener('click', () =>
  step(['event', $('event-type').value, $('event-int1').value, $('event-int2').value].join(' ')));
$('recreate-gui').addEventListener('click', () => step('recreate gui'));
$('recreate-audio').addEventListener('click', () => step('recreate audio'));
$('restart').addEventListener('click', () => post('restart'));

const events = new EventSource('events?token=' + encodeURIComponent(token));
events.addEventListener('state', (event) => render(JSON.parse(event.data)));
events.addEventListener('trace', (event) => takeTrace(JSON.parse(event.data)));
